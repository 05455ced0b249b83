"""The layers check itself, on small trees made for each case: it must fail
where the house is broken, and only there."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")
FOLDERS = ["calc", "files", "tables", "cases"]


def make_tree(top, extra):
    """A tree of four folders linked bottom-up, plus the files of `extra`."""
    links = {"calc": "", "files": "kalventa_calc", "tables": "kalventa_files", "cases": "kalventa_tables"}
    for folder in FOLDERS:
        (top / folder).mkdir()
        cmake = f"kalventa_folder_library(kalventa_{folder} a.cpp)\n"
        if links[folder]:
            cmake += f"target_link_libraries(kalventa_{folder} PUBLIC {links[folder]})\n"
        (top / folder / "CMakeLists.txt").write_text(cmake, encoding="utf-8")
        (top / folder / "a.cpp").write_text("int a;\n", encoding="utf-8")
    for name, text in extra.items():
        (top / name).write_text(text, encoding="utf-8")


def check(extra):
    with tempfile.TemporaryDirectory() as scratch:
        make_tree(Path(scratch), extra)
        run = subprocess.run([sys.executable, str(CHECK), scratch, *FOLDERS], capture_output=True, text=True)
        return run.returncode, run.stderr


class FilePiecesTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(check({"cases/b.cpp": '#include "files/folders.h"\n'
                                               'std::string folder_name(const std::string &path)\n{\n}\n'}),
                         (0, ""))

    def test_moved_headers_included(self):
        for header in ("tables/table_files.h", "tables/quoted.h", "tables/memory_streams.h"):
            with self.subTest(header=header):
                status, faults = check({"cases/b.cpp": f'#include "{header}"\n'})
                self.assertEqual(status, 1)
                self.assertIn(f"cases/b.cpp includes {header}", faults)

    def test_file_pieces_defined_outside_files(self):
        cases = {
            "class OutputFile : public ByteSink {\n": "OutputFile",
            "class FileError : public std::runtime_error {\n": "FileError",
            "std::string folder_of(const std::string &path)\n{\n}\n": "folder_of",
            "void make_folders(const std::string &folder)\n{\n}\n": "make_folders",
            "static void make_folder(const std::string &folder)\n{\n}\n": "make_folder",
            "std::string quoted(std::string_view text)\n{\n}\n": "quoted",
        }
        for text, name in cases.items():
            with self.subTest(name=name):
                status, faults = check({"tables/b.cpp": text})
                self.assertEqual(status, 1)
                self.assertIn(f"tables/b.cpp:1 defines {name}", faults)

    def test_declarations_and_uses_are_no_copies(self):
        status, faults = check({"tables/b.cpp": "class FileError;\nstd::string folder_of(const std::string &path);\n"
                                                "    x = quoted(name) + folder_of(path);\n"
                                                "        throw Error(a,\n                quoted(name))\n"})
        self.assertEqual((status, faults), (0, ""))

    def test_files_defines_them(self):
        self.assertEqual(check({"files/b.cpp": "std::string folder_of(const std::string &path)\n{\n}\n"}),
                         (0, ""))


if __name__ == "__main__":
    unittest.main()
