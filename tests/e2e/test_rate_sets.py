"""The rate set in force outlives a run: "2025" chosen in the rate table
window's drop-down from the keyboard, the program ended by "Выход" and
started again, and the rates are 2025's."""

import os
import unittest

from kalventa_e2e import CALCULATION_MENU, INFORMATION_MENU, ProgramTestCase, choose, reach_main_menu, wait_until

RATE_TABLE = "Справочник ставок"


def fourth_rate(program):
    """The text of ст.4, the pension fund's rate: 29 by design, 22 in 2025.
    The window opens on "Печать"; Tab leads through "&Закрыть" and ст.1 to
    ст.3 to ст.4."""
    choose(program, CALCULATION_MENU, RATE_TABLE)
    window = program.window(RATE_TABLE)
    program.key(window, *(["Tab"] * 5))
    return program.field_text(window)


class RateSetsTest(ProgramTestCase):
    def test_chosen_set_is_in_force_at_the_next_start(self):
        program = self.program()
        reach_main_menu(program)
        self.assertEqual(fourth_rate(program), "29")

        # Alt+Н to "Набор ставок", the list opened with Alt+Down, one down
        # from "Исходные ставки" to "2025", Enter.
        window = program.window(RATE_TABLE)
        program.key(window, "alt+Cyrillic_en", "alt+Down")
        program.key(window, "Down", "Return")
        settings = program.path(os.path.join("config", "kalventa", "settings.csv"))
        self.assertTrue(wait_until(lambda: os.path.exists(settings)))
        program.key(window, "Escape")
        self.assertTrue(wait_until(lambda: not program.has_window(RATE_TABLE)))

        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)
        program.restart()
        reach_main_menu(program)
        self.assertEqual(fourth_rate(program), "22")
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
