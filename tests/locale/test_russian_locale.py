"""Every number the windows write reads the same on a Russian desktop.

The test program tst_locale_outputs writes the table window's results (CSV
and workbook), a case file and a report (text and PDF) once under C.UTF-8
and once under ru_RU.UTF-8, a locale generated here with localedef into a
scratch folder (LOCPATH), so the test needs no locale installed on the
machine. The two runs must write the same things, and the workbook's
numbers must be numbers, exact, as a spreadsheet reads them.
"""

import os
import subprocess
import tempfile
import unittest
import zipfile

import openpyxl

PROGRAM = os.environ["KALVENTA_LOCALE_OUTPUTS"]


def generate_russian_locale(folder):
    subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(folder, "ru_RU.UTF-8")],
                   check=True, capture_output=True)


def run_outputs(folder, locale_environment):
    environment = dict(os.environ)
    for name in list(environment):
        if name.startswith("LC_") or name in ("LANG", "LANGUAGE", "LOCPATH"):
            del environment[name]
    environment.update(locale_environment)
    environment["KALVENTA_OUTPUT_DIR"] = folder
    environment["QT_QPA_PLATFORM"] = "offscreen"
    run = subprocess.run([PROGRAM], env=environment, capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise AssertionError(run.stdout + run.stderr)


def workbook_parts(path):
    """The workbook's parts but its properties, which hold the time it was made."""
    with zipfile.ZipFile(path) as workbook:
        return {name: workbook.read(name) for name in workbook.namelist() if not name.startswith("docProps/")}


def pdf_text(path):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], check=True, capture_output=True).stdout


class RussianLocaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        top = cls.scratch.name
        locales = os.path.join(top, "locales")
        os.mkdir(locales)
        generate_russian_locale(locales)
        cls.plain = os.path.join(top, "C.UTF-8")
        cls.russian = os.path.join(top, "ru_RU.UTF-8")
        os.mkdir(cls.plain)
        os.mkdir(cls.russian)
        run_outputs(cls.plain, {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "KALVENTA_EXPECTED_DECIMAL_POINT": "."})
        run_outputs(cls.russian, {"LOCPATH": locales, "LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8",
                                  "KALVENTA_EXPECTED_DECIMAL_POINT": ","})

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def read(self, folder, name):
        with open(os.path.join(folder, name), "rb") as file:
            return file.read()

    def test_same_files_in_both_locales(self):
        for name in ("results.csv", "case.csv", "report.txt"):
            with self.subTest(name=name):
                self.assertEqual(self.read(self.russian, name), self.read(self.plain, name))

    def test_same_workbook_in_both_locales(self):
        russian = workbook_parts(os.path.join(self.russian, "results.xlsx"))
        plain = workbook_parts(os.path.join(self.plain, "results.xlsx"))
        self.assertEqual(sorted(russian), sorted(plain))
        for name in plain:
            with self.subTest(part=name):
                self.assertEqual(russian[name], plain[name])

    def test_same_pdf_text_in_both_locales(self):
        self.assertEqual(pdf_text(os.path.join(self.russian, "report.pdf")),
                         pdf_text(os.path.join(self.plain, "report.pdf")))

    def test_workbook_numbers_are_the_csv_values(self):
        """Every result the CSV holds is a number cell of the same value."""
        csv_rows = [line.split(";") for line in
                    self.read(self.russian, "results.csv").decode("utf-8-sig").split("\r\n") if line]
        sheet = openpyxl.load_workbook(os.path.join(self.russian, "results.xlsx"), read_only=True).active
        sheet_rows = [list(row) for row in sheet.iter_rows(values_only=True)]
        self.assertEqual(sheet_rows[0], csv_rows[0])
        first_result = csv_rows[0].index("1 S")
        checked = 0
        for csv_row, sheet_row in zip(csv_rows[1:], sheet_rows[1:]):
            for column in range(first_result, first_result + 27):
                text = csv_row[column]
                if not text:
                    self.assertIsNone(sheet_row[column])
                    continue
                # A number cell: openpyxl gives whole values as int.
                self.assertIn(type(sheet_row[column]), (int, float), (text, sheet_row[column]))
                self.assertEqual(sheet_row[column], float(text.replace(",", ".")))
                checked += 1
        # The revenue of 8 084 617,91 kept its kopecks.
        self.assertIn(8084617.91, [row[first_result] for row in sheet_rows[1:]])
        self.assertGreater(checked, 27 * 3)


if __name__ == "__main__":
    unittest.main()
