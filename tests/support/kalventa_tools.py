"""What the Python tests share: running a program of the build, tables as
CSV bytes, another user to act as, and a small file system of the test's own.
CTest puts this folder on PYTHONPATH."""

import os
import pwd
import subprocess
import tempfile
import unittest
from pathlib import Path

BATCH = os.environ.get("KALVENTA_BATCH", "kalventa-batch")


def run(args, stdin=b"", cwd=None, binary=None, timeout=300):
    """Runs a program (the batch program unless told): its status, standard
    output (bytes) and standard error (text)."""
    result = subprocess.run([binary or BATCH, *args], input=stdin, capture_output=True, cwd=cwd,
                            timeout=timeout)
    return result.returncode, result.stdout, result.stderr.decode()


def table(rows, separator=";", line_end="\r\n"):
    """CSV bytes of rows given as lists of already quoted field texts."""
    return "".join(separator.join(row) + line_end for row in rows).encode()


def nobody():
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def as_nobody(*command):
    """Runs command as the user nobody (another user than the test's)."""
    uid, gid = nobody()
    subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *command], check=True)


class ScratchFolderTest(unittest.TestCase):
    """A test case with a scratch folder of its own for each test, self.dir,
    removed afterwards."""

    prefix = "kalventa-test-"

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix=self.prefix)
        self.dir = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, data):
        """Writes bytes to a file of the scratch folder: its path as text."""
        path = self.dir / name
        path.write_bytes(data)
        return str(path)


class SmallFileSystem:
    """A 64 KiB tmpfs of the test's own (mounting needs root)."""

    def __init__(self, path):
        self.path = Path(path)

    def __enter__(self):
        self.path.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755",
                                  "kalventa-test", str(self.path)], capture_output=True)
        if mounted.returncode != 0:
            raise unittest.SkipTest("cannot mount a tmpfs: " + mounted.stderr.decode().strip())
        return self.path

    def __exit__(self, *exc):
        subprocess.run(["umount", "-l", str(self.path)], check=False)
