"""The register of cases from end to end: a firm's case saved with Ctrl+S in
one period, its period changed and the case saved again, and the history
window, opened from the main menu, shows the firm's two periods side by side."""

import os
import unittest

from kalventa_e2e import (CALCULATION_MENU, INFORMATION_MENU, MAIN_MENU, ProgramTestCase, choose,
                          clear_clipboard, clipboard, reach_main_menu, xdotool)
from kalventa_e2e import DETAILS_WINDOW, type_firm_details, wait_until

SAVE_DIALOG = "Сохранить расчет"
REGISTER_WINDOW = "Журнал расчетов"

FIRM = "ООО Ромашка"
INN = "7707083893"


class RegisterTest(ProgramTestCase):
    def save_case(self, program, path):
        """Ctrl+S, the path typed over the one offered, Enter."""
        program.key(program.window(MAIN_MENU), "ctrl+s")
        dialog = program.window(SAVE_DIALOG)
        program.key(dialog, "ctrl+a")
        program.type_text(dialog, path)
        program.key(dialog, "Return")
        self.assertTrue(wait_until(lambda: not program.has_window(SAVE_DIALOG)))
        self.assertTrue(wait_until(lambda: os.path.exists(path)))

    def test_a_case_saved_in_two_periods_shows_both_in_the_history(self):
        program = self.program()
        reach_main_menu(program)

        # The details typed: the name, the taxpayer number, past КПП to the
        # period; the case saved.
        type_firm_details(program, FIRM, INN, "01.2024")
        self.assertTrue(wait_until(lambda: not program.has_window(DETAILS_WINDOW)))
        self.save_case(program, program.path("январь.csv"))

        # The period changed to the next month and the case saved again,
        # to a file of its own.
        choose(program, CALCULATION_MENU, "Реквизиты фирмы…")
        details = program.window(DETAILS_WINDOW)
        program.key(details, "Tab", "Tab", "Tab", "ctrl+a")
        program.type_text(details, "02.2024")
        program.key(details, "Return")
        self.assertTrue(wait_until(lambda: not program.has_window(DETAILS_WINDOW)))
        self.save_case(program, program.path("февраль.csv"))

        # Both saves are in the register, which lives in the user's data
        # folder.
        self.assertTrue(os.path.exists(os.path.join(program.workdir, "data", "kalventa",
                                                    "register.sqlite")))

        # "Журнал расчетов…" looks for the current firm and shows its periods,
        # oldest first; Ctrl+C copies the table of periods with its headers.
        choose(program, CALCULATION_MENU, "Журнал расчетов…")
        window = program.window(REGISTER_WINDOW)
        copied = ""
        for _ in range(50):
            clear_clipboard()
            program.key(window, "ctrl+c")
            copied = clipboard()
            if copied:
                break
        lines = copied.split("\n")
        self.assertEqual(lines[0], "\t01.2024\t02.2024")
        self.assertEqual(lines[1], "Выручка\t1000000\t1000000")

        # The firm found once, with its two periods.
        program.key(window, "shift+Tab", "shift+Tab")
        clear_clipboard()
        program.key(window, "ctrl+c")
        self.assertTrue(wait_until(lambda: clipboard() != ""))
        firms = clipboard().split("\n")
        self.assertEqual(firms[0].split("\t")[:4], ["ИНН", "Наименование", "Периодов", "Последний период"])
        self.assertEqual(firms[1].split("\t")[:4], [INN, FIRM, "2", "02.2024"])
        self.assertEqual(firms[2:], [""])

        xdotool("windowraise", program.window(MAIN_MENU))  # from behind the history window
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
