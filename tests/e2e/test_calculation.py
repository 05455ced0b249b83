import unittest

from kalventa_e2e import (CALCULATION_MENU, INFORMATION_MENU, ProgramTestCase, choose,
                          reach_main_menu)
from kalventa_e2e import wait_until

INPUT_WINDOW = "      Входные данные"
OUTPUT_WINDOW = "Выходные данные"


class CalculationTest(ProgramTestCase):
    def test_design_figures_computed_from_the_keyboard(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        inputs = program.window(INPUT_WINDOW)
        program.key(inputs, "alt+Cyrillic_pe")  # "&Применить"
        output = program.window(OUTPUT_WINDOW)
        self.assertTrue(wait_until(lambda: not program.has_window(INPUT_WINDOW)))

        # "&Применить" leaves the focus on "&Просмотр".
        program.key(output, "Return")
        # Back from "&Просмотр": "&Закрыть", "&Повторить...", "Печать", Edit4, Edit27.
        program.key(output, *["shift+Tab"] * 5)
        self.assertEqual(program.field_text(output), "      5.15")
        # On from Edit27: Edit4, the four buttons, Edit1.
        program.key(output, *["Tab"] * 6)
        self.assertEqual(program.field_text(output), "1000000.00")

        program.key(output, "alt+Cyrillic_ze")  # "&Закрыть"
        self.assertTrue(wait_until(lambda: not program.has_window(OUTPUT_WINDOW)))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
