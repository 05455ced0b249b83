"""kalventa-batch writing an XLSX workbook, read back by openpyxl.

KALVENTA_BATCH names the binary. The workbook must hold what the CSV of the
same run holds: the same texts, and numbers where the CSV holds numbers.
"""

import csv
import io
import os
import re
import unittest
import zipfile
from pathlib import Path

import openpyxl

from kalventa_tools import ScratchFolderTest, SmallFileSystem, run, table

BINARY = os.environ["KALVENTA_BATCH"]

INPUTS = ["S", "pz", "n", "w", "K", "y3", "y4"]
DESIGN_INPUTS = ["1000000", "80", "8", "3000", "200000", "10000", "8000"]
RESULT_COUNT = 27


class WorkbookTest(ScratchFolderTest):
    prefix = "kalventa-workbook-test-"

    def test_workbook_holds_the_csv_numbers_and_texts(self):
        header = ["Фирма", "ИНН"] + INPUTS + ["ст.1", "Примечание"]
        rows = [header,
                ['"ООО ""Луч"""', "007712345678", "1 234 567,89", "72,5", "12", "28 350,75", "1 250 000",
                 "15 400,5", "9 800", "18", "до 2024 г."],
                ["ИП Ёжиков", "7700", "0"] + DESIGN_INPUTS[1:] + ["", ""],          # stops at position 26
                [],
                ["Фирма с ошибкой", "", "x"] + DESIGN_INPUTS[1:] + ["16,67", "ст.1 — 16,67"]]
        source = self.write("firms.csv", table(rows).decode().encode("cp1251"))
        options = ["--sector-burden", "12,5", "--sector-wage", "30000"]
        code, out, err = run([source] + options)
        self.assertEqual((code, err), (1, ""))
        expected = list(csv.reader(io.StringIO(out.decode("cp1251"), newline=""), delimiter=";"))
        workbook_path = self.dir / "results.xlsx"
        code, out, err = run([source, "-o", str(workbook_path)] + options)
        self.assertEqual((code, out, err), (1, b"", ""))

        sheet = openpyxl.load_workbook(workbook_path).active
        cells = [list(row) for row in sheet.iter_rows(values_only=True)]
        self.assertEqual(len(cells), len(expected))
        self.assertEqual(cells[0], expected[0])
        results = range(len(header), len(header) + RESULT_COUNT)
        indicators = range(len(expected[0]) - 5, len(expected[0]) - 3)
        numeric_inputs = range(2, 10)
        for number, (written, shown) in enumerate(zip(cells[1:], expected[1:]), start=2):
            if shown == []:
                self.assertEqual(written, [None] * len(expected[0]), number)
                continue
            for column, (value, text) in enumerate(zip(written, shown)):
                where = f"row {number}, column {column + 1}: {value!r} / {text!r}"
                if text == "":
                    self.assertIsNone(value, where)
                elif column in results or column in indicators or (column in numeric_inputs and text != "x"):
                    self.assertIsInstance(value, (int, float), where)
                    self.assertEqual(value, float(text.replace("\u00a0", "").replace(" ", "").replace(",", ".")),
                                     where)
                else:
                    self.assertEqual(value, text, where)
        self.assertEqual(cells[1][1], "007712345678")
        self.assertEqual(cells[1][len(header)], 1234567.89)
        self.assertEqual(cells[2][-1], "да")

        # The header row is bold and stays in view; results show two decimals;
        # every column is wide enough for its widest text.
        self.assertEqual(sheet.freeze_panes, "A2")
        self.assertTrue(all(cell.font.b for cell in sheet[1]))
        self.assertEqual(sheet.cell(row=2, column=len(header) + 1).number_format, "0.00")
        for column, name in enumerate(expected[0], start=1):
            widest = max(len(row[column - 1]) for row in expected if row)
            letter = openpyxl.utils.get_column_letter(column)
            self.assertGreaterEqual(sheet.column_dimensions[letter].width, min(widest, 60), name)

    def test_characters_xml_forbids_come_back_as_they_were(self):
        # Each text in a quoted field of its own, in a carried column, and as
        # a column's name: the workbook stays one that a spreadsheet reads
        # whole, and each text comes back, once the format's own escape
        # (_xHHHH_) is read as spreadsheet programs read it.
        texts = ["a\x00b", "\x01\x08\x0b\x0c\x0e\x1f", "\ufffe", "\uffff", "x\ry", "tab\tline\nend",
                 "_x0041_", "_x005F_", "_X0041_", "__x0041__", "_xZZZZ_", "_x12_", "ООО «Ёж»\uffff"]
        quoted = ['"' + text.replace('"', '""') + '"' for text in texts]
        header = ["Фирма"] + INPUTS + [f'"Примечание{texts[3]}{texts[6]}"']
        rows = [header] + [[text] + DESIGN_INPUTS + [text] for text in quoted]
        source = self.write("firms.csv", table(rows))
        workbook_path = self.dir / "results.xlsx"
        code, out, err = run([source, "-o", str(workbook_path)])
        self.assertEqual((code, out, err), (0, b"", ""))

        def read_as_spreadsheets_do(value):
            return re.sub("_x([0-9A-Fa-f]{4})_", lambda match: chr(int(match.group(1), 16)), value)

        sheet = openpyxl.load_workbook(workbook_path).active
        cells = [list(row) for row in sheet.iter_rows(values_only=True)]
        self.assertEqual(read_as_spreadsheets_do(cells[0][len(INPUTS) + 1]), f"Примечание{texts[3]}{texts[6]}")
        self.assertEqual(len(cells), len(texts) + 1)
        for row, text in zip(cells[1:], texts):
            self.assertEqual(read_as_spreadsheets_do(row[0]), text)
            self.assertEqual(read_as_spreadsheets_do(row[len(INPUTS) + 1]), text)

    def test_captions_head_the_results_in_a_workbook_too(self):
        """With --captions the workbook's header row names the results as the
        CSV's does, and the results are numbers under them."""
        source = self.write("firms.csv", table([INPUTS, DESIGN_INPUTS]))
        code, out, err = run([source, "--captions"])
        self.assertEqual((code, err), (0, ""))
        expected = list(csv.reader(io.StringIO(out.decode(), newline=""), delimiter=";"))
        workbook_path = self.dir / "captions.xlsx"
        self.assertEqual(run([source, "--captions", "-o", str(workbook_path)]), (0, b"", ""))
        header, row = [list(r) for r in openpyxl.load_workbook(workbook_path).active.iter_rows(values_only=True)]
        self.assertEqual(header, expected[0])
        self.assertEqual(header[7], "Выручка")
        self.assertEqual(header[7 + 26], "Рентабельность, %")
        self.assertEqual(row[7 + 25], 37.44)

    def test_row_count_of_a_large_table(self):
        rows = 100_000
        data = table([INPUTS]) + table([DESIGN_INPUTS]) * (rows - 1) + table([["0"] + DESIGN_INPUTS[1:]])
        workbook_path = self.dir / "large.xlsx"
        code, out, err = run(["-o", str(workbook_path)], data)
        self.assertEqual((code, out, err), (1, b"", ""))
        # Counted in the sheet's XML, streamed: the whole sheet as cells
        # would take long to read.
        with zipfile.ZipFile(workbook_path) as workbook:
            sheet_name = next(name for name in workbook.namelist() if name.startswith("xl/worksheets/"))
            count, last, tail = 0, b"", b""
            with workbook.open(sheet_name) as sheet:
                while chunk := sheet.read(1 << 20):
                    count += (tail + chunk).count(b"<row ") - tail.count(b"<row ")
                    tail = chunk[-8:]
                    last = (last + chunk)[-20000:]
        self.assertEqual(count, rows + 1)
        final_row = last[last.rindex(b"<row "):].decode()
        self.assertIn(f'<row r="{rows + 1}"', final_row)
        self.assertIn("Floating point division by zero.", final_row)
        self.assertEqual(len(re.findall(r"<c ", final_row)), 7 + 25 + 1)  # 26 and 27 not delivered
        self.assertEqual(openpyxl.load_workbook(workbook_path, read_only=True).active.max_row, rows + 1)

    def test_failed_run_leaves_the_old_workbook_and_nothing_else(self):
        target = self.write("out.xlsx", b"old results")
        data = table([INPUTS] + [DESIGN_INPUTS] * 3000 + [['"open'] + DESIGN_INPUTS[1:]])
        code, out, err = run(["-o", target], data)
        self.assertEqual((code, out), (2, b""))
        self.assertEqual(err, "kalventa-batch: стандартный ввод, строка 3002: кавычка, открытая в этой строке, "
                              "не закрыта до конца файла\n")
        self.assertEqual(Path(target).read_bytes(), b"old results")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["out.xlsx"])

    def test_full_disk_leaves_the_old_workbook_and_one_line_of_error(self):
        with SmallFileSystem(self.dir / "small") as small:
            target = small / "out.xlsx"
            target.write_bytes(b"old results")
            code, out, err = run(["-o", str(target)], table([INPUTS] + [DESIGN_INPUTS] * 2000))
            self.assertEqual((code, out), (2, b""))
            self.assertEqual(err, f"kalventa-batch: {target}: не удаётся записать книгу XLSX: на диске нет места\n")
            self.assertEqual(target.read_bytes(), b"old results")
            self.assertEqual([p.name for p in small.iterdir()], ["out.xlsx"])

    def test_a_workbook_is_written_only_to_a_file(self):
        fifo = self.dir / "pipe.xlsx"
        os.mkfifo(fifo)
        code, out, err = run(["-o", str(fifo)], table([INPUTS, DESIGN_INPUTS]))
        self.assertEqual((code, out), (2, b""))
        self.assertEqual(err, f"kalventa-batch: {fifo}: книга XLSX пишется только в обычный файл\n")


if __name__ == "__main__":
    unittest.main()
