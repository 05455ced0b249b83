"""Builds the Debian package from a copy of the source tree in a scratch
folder, as README's install section does (dpkg-buildpackage -us -uc -b), with
the checks of the build skipped (they are this test suite) and two jobs.

usage: build_package.py SOURCE_DIR SCRATCH_DIR

The packages and the build's log end up in SCRATCH_DIR; the tests of
test_package.py look at them there."""

import glob
import os
import shutil
import subprocess
import sys

SOURCE_NAME = "kalventa"


def source_files(source):
    """The files of the source tree: what git knows or would add; without git,
    everything but build folders."""
    if os.path.isdir(os.path.join(source, ".git")) or os.path.isfile(os.path.join(source, ".git")):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], check=True, stdout=subprocess.PIPE).stdout
        return [name for name in listed.decode().split("\0")
                if name and os.path.lexists(os.path.join(source, name))]
    files = []
    for folder, folders, names in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative == ".":
            folders[:] = [f for f in folders if not f.startswith(("build", "obj-", ".git", "workdir"))]
        files.extend(os.path.normpath(os.path.join(relative, name)) for name in names)
    return files


def copy_tree(source, target):
    shutil.rmtree(target, ignore_errors=True)
    for name in source_files(source):
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copy2(os.path.join(source, name), destination, follow_symlinks=False)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, scratch = (os.path.abspath(path) for path in sys.argv[1:])
    os.makedirs(scratch, exist_ok=True)
    for old in glob.glob(os.path.join(scratch, f"{SOURCE_NAME}*_*")):
        os.remove(old)
    tree = os.path.join(scratch, SOURCE_NAME)
    copy_tree(source, tree)

    environment = dict(os.environ, DEB_BUILD_OPTIONS="nocheck parallel=2")
    # Sanitizer settings of the surrounding test run are not the package's.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QT_QPA_PLATFORM"):
        environment.pop(name, None)
    if shutil.which("ccache"):
        environment["CMAKE_CXX_COMPILER_LAUNCHER"] = "ccache"
    log_path = os.path.join(scratch, "build.log")
    with open(log_path, "wb") as log:
        status = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree,
                                env=environment, stdout=log, stderr=subprocess.STDOUT).returncode
    if status != 0:
        with open(log_path, "rb") as log:
            tail = log.read()[-6000:].decode("utf-8", "replace")
        sys.exit(f"dpkg-buildpackage failed ({status}); the end of {log_path}:\n{tail}")
    for built in sorted(glob.glob(os.path.join(scratch, "*.deb"))):
        print(os.path.basename(built))
    return 0


if __name__ == "__main__":
    sys.exit(main())
