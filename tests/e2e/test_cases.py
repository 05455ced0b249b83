"""An inspector's case from end to end: the firm's details entered, the case
saved, the program ended and started again with the case file on its command
line, which opens it right after the login."""

import os
import unittest

from kalventa_e2e import (CALCULATION_MENU, INFORMATION_MENU, MAIN_MENU, ProgramTestCase, choose,
                          reach_main_menu, xdotool)
from kalventa_e2e import DETAILS_WINDOW, type_firm_details, wait_until

SAVE_DIALOG = "Сохранить расчет"
OUTPUT_WINDOW = "Выходные данные"
REPORT_WINDOW = "Отчет"

FIRM = "ООО Ромашка"
INN = "7707083893"
PERIOD = "03.2024"


class CasesTest(ProgramTestCase):
    def test_details_saved_and_opened_again_from_the_command_line(self):
        program = self.program()
        reach_main_menu(program)

        # The details, typed.
        type_firm_details(program, FIRM, INN, PERIOD)
        self.assertTrue(wait_until(lambda: not program.has_window(DETAILS_WINDOW)))

        # Ctrl+S: the dialog offers the firm's name; the path is typed over it.
        case_file = program.path("firm.csv")
        program.key(program.window(MAIN_MENU), "ctrl+s")
        dialog = program.window(SAVE_DIALOG)
        self.assertEqual(program.field_text(dialog), f"{FIRM} {PERIOD}.csv")
        program.key(dialog, "ctrl+a")
        program.type_text(dialog, case_file)
        program.key(dialog, "Return")
        self.assertTrue(wait_until(lambda: not program.has_window(SAVE_DIALOG)))
        self.assertTrue(wait_until(lambda: os.path.exists(case_file)))
        with open(case_file, "rb") as saved:
            content = saved.read().decode("utf-8-sig")
        self.assertIn(f"{FIRM};{INN};;{PERIOD};", content)

        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

        # Started again with the case: right after the login the output
        # window shows it computed, its first field focused.
        program.restart(case_file)
        reach_main_menu(program)
        output = program.window(OUTPUT_WINDOW)
        self.assertEqual(program.field_text(output), "1000000.00")
        xdotool("windowraise", program.window(MAIN_MENU))  # from behind the output window
        choose(program, CALCULATION_MENU, "Реквизиты фирмы…")
        details = program.window(DETAILS_WINDOW)
        self.assertEqual(program.field_text(details), FIRM)
        program.key(details, "Tab")
        self.assertEqual(program.field_text(details), INN)
        program.key(details, "Escape")
        self.assertTrue(wait_until(lambda: not program.has_window(DETAILS_WINDOW)))

        # The report of the opened case.
        program.key(program.window(MAIN_MENU), "ctrl+r")
        program.window(REPORT_WINDOW)
        xdotool("windowraise", program.window(MAIN_MENU))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

    def test_a_file_that_is_no_case_is_refused_after_the_login(self):
        program = self.program()
        with open(program.path("notes.csv"), "w", encoding="utf-8") as notes:
            notes.write("a;b\n1;2\n")
        program.restart("notes.csv")
        reach_main_menu(program)
        self.assertEqual(program.message_box(),
                         "Расчет не открыт: notes.csv, строка 1: в заголовке нет обязательных столбцов "
                         "«S» (Выручка), «pz» (% прямых затрат), «n» (Численность сотрудников), "
                         "«w» (Средняя зарплата), «K» (Среднегодовая стоимость имущества), "
                         "«y3» (Хозяйственные расходы), «y4» (Реклама)")
        self.assertFalse(program.has_window(OUTPUT_WINDOW))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

    def test_wrong_command_lines_end_with_a_message(self):
        program = self.program()
        program.restart("a.csv", "b.csv")
        self.assertEqual(program.wait_exit(), 2)
        self.assertIn("открывается только один расчет", program.output())


if __name__ == "__main__":
    unittest.main()
