"""Nothing lost unasked, in the real program: a revenue typed and computed,
then "Выход", asks whether to save the case; "Отмена" keeps the program
running with the figures typed, "Не сохранять" ends it with code 0. An
untouched program ends at "Выход" without a question."""

import time
import unittest

from kalventa_e2e import (CALCULATION_MENU, INFORMATION_MENU, MAIN_MENU, PROGRAM_TITLE, ProgramTestCase,
                          _message_of, choose, clear_clipboard, clipboard, reach_main_menu, wait_until, xdotool)

INPUT_WINDOW = "      Входные данные"
OUTPUT_WINDOW = "Выходные данные"
QUESTION = "Сохранить изменения в расчете «Расчет»?"


def question_of(program):
    """The text of the box shown now, copied with Ctrl+C; the box stays."""
    box = program.window(PROGRAM_TITLE)
    clear_clipboard()
    deadline = time.monotonic() + 10
    text = ""
    while time.monotonic() < deadline and not text:
        program.key(box, "ctrl+c")
        time.sleep(0.2)
        text = clipboard()
    return box, _message_of(text)[0]


class UnsavedChangesTest(ProgramTestCase):
    def test_exit_after_a_change_asks_and_cancel_keeps_the_program(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        inputs = program.window(INPUT_WINDOW)
        # The revenue is selected: typed digits replace it.
        program.type_text(inputs, "2500000")
        program.key(inputs, "alt+Cyrillic_pe")  # "&Применить"
        output = program.window(OUTPUT_WINDOW)
        program.key(output, "Return")  # "&Просмотр"
        program.key(output, "Tab")
        self.assertEqual(program.field_text(output), "2500000.00")

        # The main menu from behind the output window.
        xdotool("windowraise", program.window(MAIN_MENU))
        choose(program, INFORMATION_MENU, "Выход")
        box, text = question_of(program)
        self.assertEqual(text, QUESTION)
        program.key(box, "Escape")  # "Отмена"
        self.assertTrue(wait_until(lambda: not program.has_window(PROGRAM_TITLE)))
        time.sleep(0.5)
        self.assertIsNone(program.process.poll())
        self.assertTrue(program.has_window(MAIN_MENU))
        program.window(OUTPUT_WINDOW)
        self.assertEqual(program.field_text(program.window(OUTPUT_WINDOW)), "2500000.00")

        xdotool("windowraise", program.window(MAIN_MENU))
        choose(program, INFORMATION_MENU, "Выход")
        box, text = question_of(program)
        self.assertEqual(text, QUESTION)
        program.key(box, "alt+Cyrillic_en")  # "&Не сохранять"
        self.assertEqual(program.wait_exit(), 0)

    def test_exit_of_an_untouched_program_asks_nothing(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, CALCULATION_MENU, "Расчет")
        program.key(program.window(INPUT_WINDOW), "alt+Cyrillic_pe")
        output = program.window(OUTPUT_WINDOW)
        program.key(output, "Return")
        program.key(output, "alt+Cyrillic_ze")  # "&Закрыть"
        self.assertTrue(wait_until(lambda: not program.has_window(OUTPUT_WINDOW)))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
