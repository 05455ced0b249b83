#!/usr/bin/env python3
"""Checks that every C++ source of the project is formatted as .clang-format
says; prints the files that drift and exits 1. Usage: check_format.py
SOURCE_DIR CLANG_FORMAT"""

import subprocess
import sys
from pathlib import Path

SOURCE_FOLDERS = ("calc", "access", "window_kit", "calc_windows", "info", "shell", "batch", "resources",
                  "tests")


def main():
    top, clang_format = Path(sys.argv[1]), sys.argv[2]
    sources = sorted(path for folder in SOURCE_FOLDERS for pattern in ("*.cpp", "*.h")
                     for path in (top / folder).rglob(pattern) if "corpus" not in path.parts)
    drifting = []
    for source in sources:
        result = subprocess.run([clang_format, "--dry-run", "--Werror", f"--style=file:{top / '.clang-format'}",
                                 str(source)], capture_output=True, text=True, check=False)
        if result.returncode != 0:
            drifting.append(str(source.relative_to(top)))
    print(f"{len(sources)} sources checked")
    for name in drifting:
        print(f"not formatted: {name} (clang-format -i {name})", file=sys.stderr)
    return 1 if drifting else 0


if __name__ == "__main__":
    sys.exit(main())
