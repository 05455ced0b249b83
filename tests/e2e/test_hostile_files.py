"""Start-up with a data file that is no regular file: a FIFO (which has no
writer, so opening it for reading would wait), a link to /dev/zero (which
never ends) or a folder, as each of the three data files. The start ends in
the right boxes within seconds, the login window comes up and works, and the
program's resident memory stays near that of a normal start."""

import os
import sys
import time
import unittest

from kalventa_e2e import (DATA_FILES, EXIT_BUTTON, LOGIN_WINDOW, PROGRAM_TITLE, Program,
                          ProgramTestCase)

HOSTILE_KINDS = {
    "FIFO": os.mkfifo,
    "link to /dev/zero": lambda path: os.symlink("/dev/zero", path),
    "folder": os.mkdir,
}

# The boxes a data file that cannot be read brings at start-up: the password
# file is read by the password window's and the main menu's creation and by
# the login window's first activation; the splash text file by the password
# window's creation (the login window then does without the splash); the
# picture by the splash.
BOXES_AT_START = {"persent.txt": 3, "topozn.txt": 1, "textart.bmp": 1}

# Each box comes within this many seconds of the one before (of the start,
# for the first).
BOX_WITHIN = 10.0
# A start with a hostile file may take this much more resident memory than a
# normal one.
MEMORY_ALLOWANCE_KB = 48 * 1024


def peak_resident_kb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM in /proc/<pid>/status")


class HostileDataFilesTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        program = Program().start()
        try:
            program.window(LOGIN_WINDOW)
            time.sleep(1.0)  # the splash shown
            cls.normal_peak_kb = peak_resident_kb(program.process.pid)
            print(f"normal start: {cls.normal_peak_kb} kB at the peak", file=sys.stderr)
        finally:
            program.stop()

    def start_with(self, name, kind):
        program = Program(files=[other for other in DATA_FILES if other != name])
        self.addCleanup(program.stop)
        HOSTILE_KINDS[kind](program.path(name))
        return program.start()

    def test_start_with_each_data_file_no_regular_file(self):
        for name in DATA_FILES:
            for kind in HOSTILE_KINDS:
                with self.subTest(file=name, kind=kind):
                    program = self.start_with(name, kind)
                    for box in range(BOXES_AT_START[name]):
                        self.assertEqual(program.message_box(timeout=BOX_WITHIN), "File access denied.",
                                         f"box {box + 1}")
                    login = program.window(LOGIN_WINDOW, timeout=BOX_WITHIN)
                    time.sleep(1.0)
                    self.assertFalse(program.has_window(PROGRAM_TITLE), "a box more than expected")
                    peak = peak_resident_kb(program.process.pid)
                    print(f"{name} as {kind}: {peak} kB at the peak", file=sys.stderr)
                    self.assertLessEqual(peak, self.normal_peak_kb + MEMORY_ALLOWANCE_KB,
                                         f"{peak} kB at the peak, {self.normal_peak_kb} kB normally")
                    program.click(login, *EXIT_BUTTON)
                    self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
