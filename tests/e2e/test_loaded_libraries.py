"""The libraries the program loads: the workbook library (libxlsxwriter) and
the libcrypto it brings are neither needed by the binary nor mapped while the
login window shows, and are loaded when the table window first saves a
workbook."""

import os
import re
import subprocess
import time
import unittest

import kalventa_e2e
from kalventa_e2e import (LOGIN_WINDOW, TABLE_OPEN_DIALOG, ProgramTestCase, open_table_of_firms,
                          reach_main_menu, save_table_results)

# Loaded only to write a workbook.
WORKBOOK_LIBRARIES = re.compile(r"/lib(xlsxwriter|crypto)\.so[^/]*$")

FIRMS = ("Фирма;S;pz;n;w;K;y3;y4\n"
         "Альфа;1000000;80;8;3000;200000;10000;8000\n")


def mapped_libraries(pid):
    """The shared objects mapped into a process, by path."""
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split()[-1] for line in maps if len(line.split()) >= 6 and ".so" in line.split()[-1]}


def workbook_libraries(paths):
    return sorted(path for path in paths if WORKBOOK_LIBRARIES.search(path))


class LoadedLibrariesTest(ProgramTestCase):
    def test_binary_needs_neither_the_workbook_library_nor_libcrypto(self):
        dynamic = subprocess.run(["readelf", "--dynamic", kalventa_e2e.BINARY],
                                 capture_output=True, text=True, check=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
        self.assertIn("libQt6Widgets.so.6", needed)
        self.assertEqual(workbook_libraries("/" + name for name in needed), [])
        # Nor does anything the binary needs, all the way down.
        resolved = subprocess.run(["ldd", kalventa_e2e.BINARY], capture_output=True, text=True,
                                  check=True).stdout
        paths = re.findall(r"=> (\S+)", resolved)
        self.assertTrue(any("libQt6Widgets.so" in path for path in paths))
        self.assertEqual(workbook_libraries(paths), [])

    def test_login_window_maps_neither_and_a_saved_workbook_loads_them(self):
        program = self.program()
        table = program.path("firms.csv")
        with open(table, "w", encoding="utf-8") as out:
            out.write(FIRMS)
        program.window(LOGIN_WINDOW)
        at_login = mapped_libraries(program.process.pid)
        self.assertTrue(any("libQt6Widgets.so" in path for path in at_login))
        self.assertEqual(workbook_libraries(at_login), [])

        reach_main_menu(program)
        self.assertEqual(workbook_libraries(mapped_libraries(program.process.pid)), [])
        # Alt+Р, Б: "Таблица фирм…"; Enter on "Открыть таблицу…".
        open_table_of_firms(program, table)
        self.assertFalse(program.has_window(TABLE_OPEN_DIALOG))
        time.sleep(1.0)
        self.assertEqual(workbook_libraries(mapped_libraries(program.process.pid)), [])

        # Alt+Х: "Сохранить результаты…" as a workbook.
        results = program.path("results.xlsx")
        self.assertTrue(save_table_results(program, results))
        with open(results, "rb") as saved:
            self.assertEqual(saved.read(2), b"PK")
        loaded = [os.path.basename(path) for path in workbook_libraries(mapped_libraries(program.process.pid))]
        self.assertTrue(any(name.startswith("libxlsxwriter.so") for name in loaded), loaded)
        self.assertTrue(any(name.startswith("libcrypto.so") for name in loaded), loaded)


if __name__ == "__main__":
    unittest.main()
