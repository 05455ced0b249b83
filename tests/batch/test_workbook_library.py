"""kalventa-batch without the workbook library: libxlsxwriter is loaded only
to write a workbook, so a table is computed to CSV without it, and a
workbook is refused with a message naming the library and its package.

The library is hidden in a mount namespace of the run's own (an empty file
bound over it), which takes root and unshare; the test is skipped without
them. KALVENTA_BATCH names the binary.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from kalventa_tools import table

BINARY = os.environ["KALVENTA_BATCH"]
LIBRARY = "libxlsxwriter.so.4"

ROWS = [["S", "pz", "n", "w", "K", "y3", "y4"], ["1000000", "80", "8", "3000", "200000", "10000", "8000"]]


def library_path():
    """Where the dynamic loader finds the library."""
    listed = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
    match = re.search(rf"^\s*{re.escape(LIBRARY)} \(.*\) => (\S+)$", listed, re.MULTILINE)
    return match.group(1) if match else None


class WithoutWorkbookLibraryTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("hiding the library takes root and unshare")
        self.library = library_path()
        if self.library is None:
            self.skipTest(f"{LIBRARY} is not installed here")
        self.folder = tempfile.TemporaryDirectory(prefix="kalventa-workbook-library-test-")
        self.dir = Path(self.folder.name)
        self.source = self.dir / "firms.csv"
        self.source.write_bytes(table(ROWS))

    def tearDown(self):
        self.folder.cleanup()

    def run_without_library(self, *arguments):
        """Runs the batch program where the library is an empty file."""
        script = 'mount --bind /dev/null "$1" && shift && exec "$@"'
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", self.library,
             BINARY, *arguments],
            capture_output=True, timeout=120)
        return result.returncode, result.stdout, result.stderr.decode()

    def test_csv_is_computed_without_the_library(self):
        target = self.dir / "results.csv"
        code, out, err = self.run_without_library(str(self.source), "-o", str(target))
        self.assertEqual((code, out, err), (0, b"", ""))
        self.assertTrue(target.read_bytes().startswith(b"S;pz;n;w;K;y3;y4;1 S;"))

    def test_workbook_is_refused_naming_the_library_and_its_package(self):
        target = self.dir / "results.xlsx"
        code, out, err = self.run_without_library(str(self.source), "-o", str(target))
        self.assertEqual((code, out), (2, b""))
        self.assertTrue(
            err.startswith(f"kalventa-batch: {target}: не удаётся записать книгу XLSX: нет библиотеки "
                           f"{LIBRARY} (пакет libxlsxwriter4): "),
            err)
        self.assertEqual(err.count("\n"), 1)
        self.assertEqual(sorted(path.name for path in self.dir.iterdir()), ["firms.csv"])


if __name__ == "__main__":
    unittest.main()
