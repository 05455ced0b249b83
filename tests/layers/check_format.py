#!/usr/bin/env python3
"""Checks that every C++ source of the project is formatted as .clang-format
says; prints the files that drift and exits 1.

Usage: check_format.py SOURCE_DIR CLANG_FORMAT MAJOR_VERSION FOLDER...

The check refuses to run with a clang-format of another major version than
MAJOR_VERSION: each release formats some constructs its own way, so a drift
found by another one would be no drift at all.
"""

import re
import subprocess
import sys
from pathlib import Path


def major_version(clang_format):
    result = subprocess.run([clang_format, "--version"], capture_output=True, text=True, check=False)
    found = re.search(r"version (\d+)\.", result.stdout)
    return found.group(1) if found else None


def main():
    top, clang_format, wanted = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    folders = sys.argv[4:]
    found = major_version(clang_format)
    if found != wanted:
        print(f"{clang_format} is version {found}, the style is checked with version {wanted}",
              file=sys.stderr)
        return 1
    sources = sorted(path for folder in folders for pattern in ("*.cpp", "*.h")
                     for path in (top / folder).rglob(pattern) if "corpus" not in path.parts)
    drifting = []
    for source in sources:
        result = subprocess.run([clang_format, "--dry-run", "--Werror", f"--style=file:{top / '.clang-format'}",
                                 str(source)], capture_output=True, text=True, check=False)
        if result.returncode != 0:
            drifting.append(str(source.relative_to(top)))
    print(f"{len(sources)} sources checked with {clang_format} (version {found})")
    for name in drifting:
        print(f"not formatted: {name} ({Path(clang_format).name} -i {name})", file=sys.stderr)
    return 1 if drifting else 0


if __name__ == "__main__":
    sys.exit(main())
