"""Desktop manners of the real program under a window manager: windows come
back from the taskbar, Alt letters and Enter act as on the desktop the
program comes from."""

import os
import subprocess
import time
import unittest

from kalventa_e2e import (CALCULATION_MENU, LOGIN_WINDOW, ProgramTestCase, choose, reach_main_menu,
                          xdotool)

INPUT_WINDOW = "      Входные данные"
OUTPUT_WINDOW = "Выходные данные"
# The input window's "&Применить", in window coordinates.
APPLY_BUTTON = (119, 309)


def start_window_manager():
    """Openbox on this test's X server, once it has taken the screen."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=dict(os.environ))
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True, check=False)
        if "window id" in probe.stdout:
            return manager
        time.sleep(0.1)
    manager.kill()
    raise AssertionError("the window manager did not start")


def wait_until(condition, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class DailyUseTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.manager = start_window_manager()

    @classmethod
    def tearDownClass(cls):
        cls.manager.terminate()
        cls.manager.wait(timeout=10)

    def minimise(self, program, window_id, title):
        xdotool("windowminimize", "--sync", window_id)
        self.assertTrue(wait_until(lambda: not program.has_window(title)), f"{title!r} still shown")

    def test_minimised_input_window_comes_back_through_the_menu(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        inputs = program.window(INPUT_WINDOW)
        self.minimise(program, inputs, INPUT_WINDOW)

        choose(program, CALCULATION_MENU, "Расчет")
        self.assertEqual(program.window(INPUT_WINDOW, timeout=10), inputs)

    def test_minimised_output_window_comes_back_through_apply(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        program.key(program.window(INPUT_WINDOW), "alt+Cyrillic_pe")  # "&Применить"
        output = program.window(OUTPUT_WINDOW)
        self.minimise(program, output, OUTPUT_WINDOW)

        choose(program, CALCULATION_MENU, "Расчет")
        program.click(program.window(INPUT_WINDOW), *APPLY_BUTTON)
        self.assertEqual(program.window(OUTPUT_WINDOW, timeout=10), output)

    def test_alt_pe_in_the_output_window_computes(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        program.key(program.window(INPUT_WINDOW), "alt+Cyrillic_pe")
        output = program.window(OUTPUT_WINDOW)
        # "&Просмотр" and "&Повторить ввод входных данных" share the letter.
        program.key(output, "alt+Cyrillic_pe")
        self.assertTrue(program.has_window(OUTPUT_WINDOW))
        self.assertFalse(program.has_window(INPUT_WINDOW))
        # The focus stays on Edit1, where the window's first display put it.
        self.assertEqual(program.field_text(output), "1000000.00")

    def test_enter_on_the_focused_exit_button_ends_the_program(self):
        program = self.program()
        login = program.window(LOGIN_WINDOW)
        # At the first display the focus is on "Выход".
        program.key(login, "Return")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
