"""Desktop manners of the real program under a window manager: windows come
back from the taskbar, Alt letters and Enter act as on the desktop the
program comes from, and the keyboard alone leads from the start to the
results: the keys go wherever the window manager and the program put the
focus."""

import os
import subprocess
import time
import unittest

from kalventa_e2e import (CALCULATION_MENU, INITIAL_PASSWORD, LOGIN_WINDOW, MAIN_MENU,
                          PASSWORD_ENTRY, ProgramTestCase, choose, reach_main_menu, xdotool)
from kalventa_e2e import wait_until

INPUT_WINDOW = "      Входные данные"
OUTPUT_WINDOW = "Выходные данные"
ZERO_REVENUE = ("Выручка равна нулю, а налоговое бремя и рентабельность — доли выручки, поэтому их "
                "не вычислить. Введите в поле \"Выручка\" окна \"Входные данные\" сумму больше нуля.")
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


def active_title():
    return xdotool("getactivewindow", "getwindowname", check=False)


def press(program, title, *keys):
    """Keys as a user types them: to whatever has the focus, once the window
    titled so is the active one."""
    if not wait_until(lambda: active_title() == title):
        raise AssertionError(f"{title!r} is not active; {active_title()!r} is")
    xdotool("key", "--clearmodifiers", "--delay", "60", *keys)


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
        # The focus stays on "&Просмотр"; the next stop is Edit1.
        program.key(output, "Tab")
        self.assertEqual(program.field_text(output), "1000000.00")

    def test_enter_right_after_start_leads_to_password_entry(self):
        program = self.program()
        program.window(LOGIN_WINDOW)
        # At the first display the focus is on "Вход".
        press(program, LOGIN_WINDOW, "Return")
        program.window(PASSWORD_ENTRY)
        self.assertIsNone(program.process.poll())
        # The focus is in the password field.
        press(program, PASSWORD_ENTRY.strip(), *INITIAL_PASSWORD, "Return")
        program.window(MAIN_MENU)

    def test_wrong_password_then_the_right_one_logs_in(self):
        program = self.program()
        program.window(LOGIN_WINDOW)
        press(program, LOGIN_WINDOW, "Return")
        program.window(PASSWORD_ENTRY)
        press(program, PASSWORD_ENTRY.strip(), "x", "Return")
        self.assertEqual(program.message_box(), "Пароль неверен")
        # Typed at once, the right password replaces the refused one.
        press(program, PASSWORD_ENTRY.strip(), *INITIAL_PASSWORD, "Return")
        program.window(MAIN_MENU)
        self.assertTrue(wait_until(lambda: not program.has_window(PASSWORD_ENTRY)))

    def test_digits_typed_into_the_input_window_replace_the_revenue(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        inputs = program.window(INPUT_WINDOW)
        press(program, INPUT_WINDOW.strip(), "2", "5", "0", "0", "0", "0", "0")
        self.assertEqual(program.field_text(inputs), "2500000")
        # Tab leads on to the next figure, "% прямых затрат".
        press(program, INPUT_WINDOW.strip(), "Tab")
        self.assertEqual(program.field_text(inputs), "80")

    def test_apply_then_enter_shows_the_results(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        program.window(INPUT_WINDOW)
        press(program, INPUT_WINDOW.strip(), "alt+Cyrillic_pe")  # "&Применить"
        output = program.window(OUTPUT_WINDOW)
        press(program, OUTPUT_WINDOW, "Return")
        # Back from "&Просмотр": "&Закрыть", "&Повторить...", "Печать", Edit4, Edit27.
        press(program, OUTPUT_WINDOW, *["shift+Tab"] * 5)
        self.assertEqual(program.field_text(output), "      5.15")

    def test_zero_revenue_after_a_firm_leaves_none_of_its_results(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        program.window(INPUT_WINDOW)
        press(program, INPUT_WINDOW.strip(), "alt+Cyrillic_pe")
        program.window(OUTPUT_WINDOW)
        press(program, OUTPUT_WINDOW, "Return")
        # Back to the inputs by "&Повторить ввод входных данных", two steps
        # back from "&Просмотр"; the revenue is typed over with 0.
        press(program, OUTPUT_WINDOW, "shift+Tab", "shift+Tab", "Return")
        program.window(INPUT_WINDOW)
        press(program, INPUT_WINDOW.strip(), "0", "alt+Cyrillic_pe")
        output = program.window(OUTPUT_WINDOW)
        press(program, OUTPUT_WINDOW, "Return")
        self.assertEqual(program.message_box_lines(),
                         ("Floating point division by zero.", ZERO_REVENUE))
        # Edit27, then Edit26 (Edit4 lies between them in the focus order).
        press(program, OUTPUT_WINDOW, *["shift+Tab"] * 5)
        self.assertEqual(program.field_text(output), "")
        press(program, OUTPUT_WINDOW, "shift+Tab")
        self.assertEqual(program.field_text(output), "")
        press(program, OUTPUT_WINDOW, "shift+Tab")
        self.assertEqual(program.field_text(output), "  -5608.67")

    def test_keyboard_alone_from_start_to_the_first_results(self):
        """The shortest road: "Вход", the password, Enter; Alt+Р and Enter
        for "Расчет"; "&Применить"; Enter on "&Просмотр"."""
        program = self.program()
        program.window(LOGIN_WINDOW)
        press(program, LOGIN_WINDOW, "Return")
        program.window(PASSWORD_ENTRY)
        press(program, PASSWORD_ENTRY.strip(), *INITIAL_PASSWORD, "Return")
        program.window(MAIN_MENU)
        press(program, MAIN_MENU, "alt+Cyrillic_er", "Return")
        program.window(INPUT_WINDOW)
        press(program, INPUT_WINDOW.strip(), "alt+Cyrillic_pe")
        output = program.window(OUTPUT_WINDOW)
        press(program, OUTPUT_WINDOW, "Return")
        press(program, OUTPUT_WINDOW, "Tab")
        self.assertEqual(program.field_text(output), "1000000.00")


if __name__ == "__main__":
    unittest.main()
