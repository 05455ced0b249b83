"""The table of firms from end to end, from the keyboard alone: a table as a
Russian spreadsheet program saves it opened through the menu and the file
dialog, computed, a firm opened into the output window, the results saved
as CSV and as a workbook."""

import os
import sys
import time
import unittest

import openpyxl

from kalventa_e2e import (MAIN_MENU, TABLE_OPEN_DIALOG, ProgramTestCase, open_table_of_firms,
                          reach_main_menu, save_table_results)
OUTPUT_WINDOW = "Выходные данные"

# Windows-1251, ";", digit groups and decimal commas.
FIRMS = ("Фирма;ИНН;Выручка;% прямых затрат;Численность сотрудников;Средняя з/пл;K;y3;y4\r\n"
         "ООО «Альфа»;7707083893;1 000 000;80;8;3000;200000;10000;8000\r\n"
         "ООО «Бета»;;2 500 000,50;60;12;45000;900000;30000;12000\r\n")


class FirmTableTest(ProgramTestCase):
    def test_table_opened_computed_and_saved_from_the_keyboard(self):
        program = self.program()
        table = program.path("firms.csv")
        with open(table, "wb") as out:
            out.write(FIRMS.encode("cp1251"))
        reach_main_menu(program)

        # Alt+Р, Б: "Таблица фирм…"; Enter on "Открыть таблицу…".
        window = open_table_of_firms(program, table)
        self.assertFalse(program.has_window(TABLE_OPEN_DIALOG))

        # The focus comes to the first firm once the table is computed; Down
        # and Enter open the second one, computed in the output window.
        time.sleep(1.0)
        program.key(window, "Down", "Return")
        output = program.window(OUTPUT_WINDOW)
        self.assertEqual(program.field_text(output), "2500000.50")

        # Alt+Х: "Сохранить результаты…", the path typed over the offered one.
        results = program.path("results.csv")
        self.assertTrue(save_table_results(program, results))
        with open(results, "rb") as saved:
            lines = saved.read().decode("cp1251").split("\r\n")
        self.assertTrue(lines[0].startswith("Фирма;ИНН;Выручка;"))
        self.assertIn(";1 S;", lines[0])
        self.assertTrue(lines[2].startswith("ООО «Бета»;;2 500 000,50;60;12;45000;900000;30000;12000;2500000,50;"))

        # The same road to a workbook: the name's ending chooses it; its
        # numbers are numbers, whatever the desktop's locale.
        workbook = program.path("results.xlsx")
        self.assertTrue(save_table_results(program, workbook))
        rows = list(openpyxl.load_workbook(workbook).active.iter_rows(values_only=True))
        self.assertEqual(rows[0][:3], ("Фирма", "ИНН", "Выручка"))
        self.assertEqual(rows[2][0], "ООО «Бета»")
        self.assertEqual(rows[2][rows[0].index("1 S")], 2500000.5)

    def test_exit_ends_the_program_while_a_table_never_delivers(self):
        # A FIFO without a writer, and a writer that sends a header and a row
        # and then waits: "Выход" ends the program within two seconds (here
        # with a margin for the X server), with exit status 0.
        stalled = FIFO_HEADER_AND_ROW
        for case, written in (("no writer", None), ("a writer that stalls", stalled)):
            with self.subTest(case):
                program = self.program()
                fifo = program.path("pipe.csv")
                os.mkfifo(fifo)
                writer = None
                if written is not None:
                    writer = os.open(fifo, os.O_RDWR)
                    os.write(writer, written)
                try:
                    reach_main_menu(program)
                    open_table_of_firms(program, fifo)
                    self.assertFalse(program.has_window(TABLE_OPEN_DIALOG))
                    time.sleep(1.0)
                    self.assertIsNone(program.process.poll())
                    # Alt+И, В: "Выход", from the keyboard (the table's window
                    # may lie over the main menu's).
                    main_menu = program.window(MAIN_MENU)
                    chosen = time.monotonic()
                    program.key(main_menu, "alt+Cyrillic_i", "Cyrillic_ve")
                    self.assertEqual(program.wait_exit(timeout=10), 0)
                    took = time.monotonic() - chosen
                    print(f"{case}: ended {took:.2f} s after Выход", file=sys.stderr)
                    self.assertLess(took, 4.0)
                    self.assertNotIn("QThread", program.output())
                finally:
                    if writer is not None:
                        os.close(writer)


# A header and one row, as a writer that then stalls sends them.
FIFO_HEADER_AND_ROW = ("Фирма;S;pz;n;w;K;y3;y4\r\n"
                       "ООО «Альфа»;1000000;80;8;3000;200000;10000;8000\r\n").encode("cp1251")


if __name__ == "__main__":
    unittest.main()
