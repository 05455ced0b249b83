"""The real kalventa-batch program, run as a user runs it.

KALVENTA_BATCH names the binary. Every run's standard error is checked to be
empty unless the case expects a message, since it is not a terminal here.
"""

import csv
import io
import os
import pty
import select
import stat
import subprocess
import time
import unittest
from unittest import mock
from pathlib import Path

from kalventa_tools import ScratchFolderTest, SmallFileSystem, run, table

BINARY = os.environ["KALVENTA_BATCH"]

INPUTS = ["S", "pz", "n", "w", "K", "y3", "y4"]
RATES = [f"ст.{number}" for number in range(1, 14)]
SYMBOLS = ["S", "x1", "p_z", "x2", "НДСбюд", "y", "x3", "x4", "f", "x5", "x6", "x7", "x8", "x9",
           "x13", "y2", "y3", "x10", "y4", "x11", "z", "V", "x12", "ch", "X", "N_B", "r"]
# Each result's header is its position and symbol, so none is an input's header.
RESULTS = [f"{position} {symbol}" for position, symbol in enumerate(SYMBOLS, start=1)]
# The results' names, with --captions: each distinct, as an inspector reads them.
CAPTIONS = ["Выручка", "НДС с выручки", "Прямые затраты", "НДС поставщикам", "НДС к уплате в бюджет",
            "Выручка без НДС", "Налог на пользователей автодорог", "Налог на жилищный фонд",
            "Фонд оплаты труда", "Отчисления в пенсионный фонд", "Отчисления в ФОМС", "Отчисления в ФСС",
            "Отчисления в фонд занятости", "Взнос на нужды образовательных учреждений", "Подоходный налог",
            "Износ", "Хозяйственные расходы", "Налог на имущество", "Реклама", "Налог на рекламу",
            "Себестоимость", "Финансовый результат", "Налог на прибыль", "Чистая прибыль",
            "Сумма всех налогов", "Налоговое бремя, %", "Рентабельность, %"]
DESIGN_INPUTS = ["1000000", "80", "8", "3000", "200000", "10000", "8000"]
# What the output window shows for the design inputs and rates, without its padding.
DESIGN_RESULTS = [
    "1000000.00", "166700.00", "800000.00", "133360.00", "33340.00", "833300.00", "20832.50",
    "12499.50", "24000.00", "6960.00", "864.00", "1296.00", "360.00", "240.00", "2880.00",
    "1666.67", "10000.00", "333.33", "8000.00", "400.00", "740619.17", "79208.00", "27722.80",
    "51485.20", "374448.13", "37.44", "5.15"]
# The same with ст.1 at 0: no VAT at all.
NO_VAT = {2: "0.00", 4: "0.00", 5: "0.00", 6: "1000000.00", 7: "25000.00"}
ZERO_REVENUE_STOP = "Floating point division by zero."
BOM = "\ufeff".encode()


def records(data, separator=";", line_end="\r\n"):
    """The output's records as lists of fields, after checking that every
    line ends with line_end."""
    text = data.decode()
    if text.startswith("\ufeff"):
        text = text[1:]
    assert text.endswith(line_end), repr(text[-20:])
    others = {"\r\n": ("\n", "\r"), "\n": ("\r",), "\r": ("\n",)}[line_end]
    unquoted = "".join(text.split('"')[0::2])
    assert not any(other in unquoted.replace(line_end, "") for other in others), repr(text)
    return [row if row else [""]
            for row in csv.reader(io.StringIO(text, newline=""), delimiter=separator, strict=True)]


def results_of(record):
    """The 27 result cells and the error cell of an output record."""
    return record[-28:-1], record[-1]


def design_with(changes):
    texts = list(DESIGN_RESULTS)
    for position, text in changes.items():
        texts[position - 1] = text
    return texts


class BatchProgramTest(ScratchFolderTest):
    prefix = "kalventa-batch-test-"

    def run_ok(self, args, stdin=b"", status=0):
        code, out, err = run(args, stdin)
        self.assertEqual(err, "")
        self.assertEqual(code, status)
        return out

    def assert_usage_error(self, args, message, stdin=b""):
        code, out, err = run(args, stdin)
        self.assertEqual(code, 2)
        self.assertEqual(err, f"kalventa-batch: {message}\n")
        self.assertEqual(out, b"")

    # ---- columns ---------------------------------------------------------

    def test_a_table_of_results_computes_again_to_the_same_table(self):
        header = ["Фирма"] + INPUTS + ["ст.13"]
        rows = [header, ["А"] + DESIGN_INPUTS + ["35"], ["Б"] + ["0"] + DESIGN_INPUTS[1:] + ["35"],
                ["В"] + DESIGN_INPUTS[:6] + ["x"] + ["35"]]
        first = self.run_ok([], table(rows), status=1)
        again = self.run_ok([], first, status=1)
        self.assertEqual(again, first)
        self.assertEqual(records(again)[0], header + RESULTS + ["Ошибка"])

    def test_results_headed_by_their_captions_compute_again_to_the_same_table(self):
        """--captions heads the results with their names; such a table, fed
        back, is read as before: its inputs named by the windows' captions
        ("Выручка", "Хозяйственные расходы", "Реклама", which are results'
        names too) stay inputs, the results are computed anew."""
        self.assertEqual(len(set(CAPTIONS)), 27)
        header = ["Фирма", "Выручка", "pz", "n", "w", "K", "Хозяйственные расходы", "Реклама", "ст.13",
                  "Налог на прибыль"]
        rows = [header, ["А"] + DESIGN_INPUTS + ["35", "27722,80"],
                ["Б", "0"] + DESIGN_INPUTS[1:] + ["35", ""],
                ["В"] + DESIGN_INPUTS[:6] + ["x", "35", "1"]]
        first = self.run_ok(["--captions"], table(rows), status=1)
        written = records(first)
        self.assertEqual(written[0], header + CAPTIONS + ["Ошибка"])
        self.assertEqual(written[1], rows[1] + DESIGN_RESULTS + [""])
        again = self.run_ok(["--captions"], first, status=1)
        self.assertEqual(again, first)
        # Without --captions the same table comes back headed as ever.
        symbols = self.run_ok([], first, status=1)
        self.assertEqual(symbols, self.run_ok([], table(rows), status=1))

    def test_a_caption_alone_is_no_earlier_result(self):
        """Only all 27 names in their order are an earlier run's results: a
        table's own "Налог на прибыль" or "Себестоимость" is carried, and so
        are several of the names in their order (a table that lost a result
        column in a spreadsheet)."""
        header = INPUTS + ["Налог на прибыль", "Себестоимость"]
        out = records(self.run_ok([], table([header, DESIGN_INPUTS + ["1", "2"]])))
        self.assertEqual(out[0], header + RESULTS + ["Ошибка"])
        self.assertEqual(out[1], DESIGN_INPUTS + ["1", "2"] + DESIGN_RESULTS + [""])
        header = INPUTS + CAPTIONS[19:]
        out = records(self.run_ok([], table([header, DESIGN_INPUTS + [str(k) for k in range(8)]])))
        self.assertEqual(out[0], header + RESULTS + ["Ошибка"])
        self.assertEqual(out[1][7:15], [str(k) for k in range(8)])

    def test_design_row_gives_the_output_window_texts(self):
        out = self.run_ok([], table([INPUTS, DESIGN_INPUTS]))
        header, row = records(out)
        self.assertEqual(header, INPUTS + RESULTS + ["Ошибка"])
        self.assertEqual(row, DESIGN_INPUTS + DESIGN_RESULTS + [""])

    def test_headers_in_any_order_and_other_columns_carried(self):
        header = ["ИНН", "y4", "Фирма", "K", "y3", "w", "Период", "n", "pz", "S", ""]
        values = {"S": "1000000", "pz": "80", "n": "8", "w": "3000", "K": "200000", "y3": "10000",
                  "y4": "8000", "ИНН": "007712345678", "Фирма": "ООО Ромашка", "Период": "2024-1",
                  "": " x "}
        row = [values[name] for name in header]
        out = self.run_ok([], table([header, row]))
        out_header, out_row = records(out)
        self.assertEqual(out_header, header + RESULTS + ["Ошибка"])
        self.assertEqual(out_row[: len(header)], row)
        self.assertEqual(results_of(out_row), (DESIGN_RESULTS, ""))

    def test_rates_per_row_from_the_rates_file_and_by_default(self):
        rates = self.write("rates.csv", table([["ст.1", "ст.13"], ["0", "35"]], ","))
        rows = [INPUTS + ["ст.1"],
                DESIGN_INPUTS + [""],        # the rates file's 0
                DESIGN_INPUTS + ["16.67"]]   # its own rate
        out = self.run_ok(["--rates", rates], table(rows))
        first, second = records(out)[1:]
        self.assertEqual(results_of(first)[0][:7], design_with(NO_VAT)[:7])
        self.assertEqual(results_of(second), (DESIGN_RESULTS, ""))

        # Without the rates file an empty cell means the rate table's default.
        out = self.run_ok([], table([INPUTS + ["ст.1"], DESIGN_INPUTS + [""], DESIGN_INPUTS + ["0"]]))
        first, second = records(out)[1:]
        self.assertEqual(results_of(first), (DESIGN_RESULTS, ""))
        self.assertEqual(results_of(second)[0][:7], design_with(NO_VAT)[:7])

    def test_rate_sets_built_in_and_saved_in_the_settings_folder(self):
        """--rate-set gives rows without their own rates a set's texts, exactly
        as --rates with the same texts does; a set is found in the settings
        folder as the rate table window keeps it."""
        config = self.dir / "config"
        (config / "kalventa").mkdir(parents=True)
        (config / "kalventa" / "rate-sets.csv").write_bytes(
            "\ufeffНабор ставок;ст.1;ст.2;ст.3;ст.4;ст.5;ст.6;ст.7;ст.8;ст.9;ст.10;ст.11;ст.12;ст.13\r\n"
            "Мой;0;0;0;22;5.1;2.9;0;0;13;10;2.2;0;20\r\n".encode())
        rows = table([INPUTS + ["ст.13"], DESIGN_INPUTS + [""], DESIGN_INPUTS + ["35"]])
        with mock.patch.dict(os.environ, {"XDG_CONFIG_HOME": str(config)}):
            by_set = self.run_ok(["--rate-set", "Мой"], rows)
            rates = self.write("rates.csv", table([RATES, ["0", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10",
                                                          "2.2", "0", "20"]]))
            self.assertEqual(by_set, self.run_ok(["--rates", rates], rows))
            first, second = records(by_set)[1:]
            # V = 1 000 000 − 850 866.67 − 366.67 = 148 766.67 without VAT; the profit tax at 20 %
            self.assertEqual(results_of(first)[0][22], "29753.33")
            self.assertEqual(results_of(second)[0][22], "52068.33")  # the row's own 35 %
            # The set built in for 2025: the design firm's tax burden.
            out = self.run_ok(["--rate-set=2025"], table([INPUTS, DESIGN_INPUTS]))
            self.assertEqual(results_of(records(out)[1])[0][25], "33.96")
            self.assert_usage_error(["--rate-set", "2024", "-"],
                                    "набора ставок «2024» нет; есть наборы: «Исходные ставки», «2025», «Мой» "
                                    "(справка: kalventa-batch --help)")
            self.assert_usage_error(["--rate-set", "2025", "--rates", rates, "-"],
                                    "параметры «--rates» и «--rate-set» исключают друг друга "
                                    "(справка: kalventa-batch --help)")
        # A damaged file of sets is named.
        (config / "kalventa" / "rate-sets.csv").write_bytes(b"\xef\xbb\xbf\xd0\x9d;\r\n")
        with mock.patch.dict(os.environ, {"XDG_CONFIG_HOME": str(config)}):
            code, out, err = run(["--rate-set", "2025", "-"], table([INPUTS, DESIGN_INPUTS]))
        self.assertEqual(code, 2)
        self.assertIn(str(config / "kalventa" / "rate-sets.csv"), err)

    def test_every_rate_column_is_used(self):
        # Each rate at 0 in its own row changes the quantities that use it.
        rows = [INPUTS + RATES]
        for number in range(1, 14):
            rates = ["0" if n == number else "" for n in range(1, 14)]
            rows.append(DESIGN_INPUTS + rates)
        out = self.run_ok([], table(rows))
        uses = {1: 2, 2: 7, 3: 8, 4: 10, 5: 11, 6: 12, 7: 13, 8: 14, 9: 15, 10: 16, 11: 18,
                12: 20, 13: 23}
        for number, record in enumerate(records(out)[1:], start=1):
            self.assertEqual(results_of(record)[0][uses[number] - 1], "0.00", f"ст.{number}")

    # ---- the table's form -----------------------------------------------

    def test_each_separator_is_found_and_kept(self):
        for separator in (",", ";", "\t"):
            with self.subTest(separator=repr(separator)):
                out = self.run_ok([], table([["Фирма"] + INPUTS, ["a"] + DESIGN_INPUTS], separator))
                header, row = records(out, separator)
                self.assertEqual(header, ["Фирма"] + INPUTS + RESULTS + ["Ошибка"])
                self.assertEqual(results_of(row), (DESIGN_RESULTS, ""))

    def test_line_ends_follow_the_input(self):
        for line_end in ("\r\n", "\n", "\r"):
            with self.subTest(line_end=repr(line_end)):
                out = self.run_ok([], table([INPUTS, DESIGN_INPUTS, DESIGN_INPUTS], ";", line_end))
                self.assertEqual(len(records(out, ";", line_end)), 3)
                self.assertEqual(out.count(line_end.encode()), 3)

    def test_quoted_fields_with_line_breaks_and_quotes_are_carried(self):
        name = '"ООО ""Луч;\r\nСевер"""'
        out = self.run_ok([], table([["Фирма"] + INPUTS, [name] + DESIGN_INPUTS]))
        text = out.decode()
        self.assertTrue(text.startswith("Фирма;S;"))
        second_record = text.split("\r\n", 1)[1]
        self.assertTrue(second_record.startswith('"ООО ""Луч;\r\nСевер""";1000000;'), second_record)
        self.assertTrue(second_record.endswith(";".join(DESIGN_RESULTS) + ";\r\n"))

    def test_quoted_number_reads_as_its_text(self):
        out = self.run_ok([], table([INPUTS, ['"1000000"'] + DESIGN_INPUTS[1:]]))
        self.assertEqual(results_of(records(out)[1]), (DESIGN_RESULTS, ""))

    def test_byte_order_mark_is_read_and_kept(self):
        out = self.run_ok([], BOM + table([INPUTS, DESIGN_INPUTS]))
        self.assertTrue(out.startswith(BOM + b"S;pz;"))
        self.assertEqual(results_of(records(out)[1]), (DESIGN_RESULTS, ""))
        out = self.run_ok([], table([INPUTS, DESIGN_INPUTS]))
        self.assertFalse(out.startswith(BOM))

    def test_decimal_comma_round_trip(self):
        point_inputs = ["1000000.5", "80.25", "8", "3000.75", "200000", "10000.1", "8000"]
        comma_inputs = [text.replace(".", ",") for text in point_inputs]
        point = records(self.run_ok([], table([INPUTS + ["ст.1"], point_inputs + ["16.5"]])))
        comma_out = self.run_ok(["--decimal-comma"], table([INPUTS + ["ст.1"], comma_inputs + ["16,5"]]))
        comma = records(comma_out)
        self.assertEqual(comma[1][:8], comma_inputs + ["16,5"])
        point_results = results_of(point[1])[0]
        self.assertEqual(results_of(comma[1]), ([t.replace(".", ",") for t in point_results], ""))

        # A written result read back as an input is the same number.
        fed_back = comma_inputs.copy()
        fed_back[0] = results_of(comma[1])[0][5]  # y
        again = records(self.run_ok(["--decimal-comma"], table([INPUTS, fed_back])))
        self.assertEqual(results_of(again[1])[0][0], results_of(comma[1])[0][5])

        # With "," as separator the comma numbers are quoted.
        out = self.run_ok(["--decimal-comma"], table([INPUTS, ['"1000000,5"'] + DESIGN_INPUTS[1:]], ","))
        self.assertIn(b',"1000000,50","166700,08",', out)

    def test_decimal_comma_refuses_a_point_and_quotes_the_users_text(self):
        code, out, err = run(["--decimal-comma"], table([INPUTS, ["1.000"] + DESIGN_INPUTS[1:]]))
        self.assertEqual((code, err), (1, ""))
        results, message = results_of(records(out)[1])
        self.assertEqual(results, [""] * 27)
        self.assertIn('"1.000"', message)
        self.assertIn("Выручка", message)
        self.assertNotIn("1,000", message)
        # The refusal names the option that reads the point.
        self.assertTrue(message.endswith(" 2. Десятичный разделитель — запятая, а не точка "
                                         "(задан параметром --decimal-comma; точку читает --decimal-point)"),
                        message)

    def test_decimal_point_option_refuses_a_comma_and_names_the_option_reading_it(self):
        code, out, err = run(["--decimal-point"], table([INPUTS, ["12,5"] + DESIGN_INPUTS[1:]]))
        self.assertEqual((code, err), (1, ""))
        results, message = results_of(records(out)[1])
        self.assertEqual(results, [""] * 27)
        self.assertEqual(message, 'Поле "Выручка" содержит неверное число "12,5": ошибка в символе 3. '
                                  'Десятичный разделитель — точка, а не запятая '
                                  '(задан параметром --decimal-point; запятую читает --decimal-comma)')

    # ---- rows that fail --------------------------------------------------

    def test_bad_rows_never_stop_the_run(self):
        rows = [["Фирма"] + INPUTS,
                ["a"] + DESIGN_INPUTS,
                ["b", "0"] + DESIGN_INPUTS[1:],      # stops at position 26
                ["c", "1E400"] + DESIGN_INPUTS[1:],  # overflows while reading
                ["d", "1000000", "x"] + DESIGN_INPUTS[2:],
                ["e", "1", "2"],
                [],
                ["f"] + DESIGN_INPUTS + ["extra"],
                ['"g"x'] + DESIGN_INPUTS,
                ["h"] + DESIGN_INPUTS]
        code, out, err = run([], table(rows))
        self.assertEqual((code, err), (1, ""))
        out_rows = records(out)
        self.assertEqual(len(out_rows), len(rows))
        width = 1 + 7 + 27 + 1
        for record in out_rows[1:]:
            if record != [""]:
                self.assertEqual(len(record), width, record)
        self.assertEqual(results_of(out_rows[1]), (DESIGN_RESULTS, ""))
        stopped, message = results_of(out_rows[2])
        self.assertEqual(stopped[:25], ["0.00"] * 8 + DESIGN_RESULTS[8:20]
                         + ["53146.67", "-54120.00", "-18942.00", "-35178.00", "-5608.67"])
        self.assertEqual(stopped[25:], ["", ""])
        self.assertEqual(message, ZERO_REVENUE_STOP)
        self.assertEqual(results_of(out_rows[3]), ([""] * 27, "Floating point overflow."))
        refused, message = results_of(out_rows[4])
        self.assertEqual(refused, [""] * 27)
        self.assertIn('"x"', message)
        self.assertEqual(out_rows[5][:8], ["e", "1", "2", "", "", "", "", ""])
        self.assertEqual(results_of(out_rows[5]), ([""] * 27, "В строке полей: 3, а столбцов в заголовке: 8."))
        self.assertEqual(out_rows[6], [""])
        self.assertEqual(out_rows[7][:8], ["f"] + DESIGN_INPUTS)
        self.assertEqual(results_of(out_rows[7]), ([""] * 27, "В строке полей: 9, а столбцов в заголовке: 8."))
        self.assertEqual(out_rows[8][0], "gx")
        self.assertEqual(results_of(out_rows[8]),
                         ([""] * 27, "Поле 1: после закрывающей кавычки идёт другой текст."))
        self.assertEqual(results_of(out_rows[9]), (DESIGN_RESULTS, ""))

    def test_zero_revenue_and_zero_taxes_is_an_invalid_operation(self):
        rates = ["0"] * 13
        code, out, _ = run([], table([INPUTS + RATES, ["0", "80", "0", "0", "0", "0", "0"] + rates]))
        self.assertEqual(code, 1)
        results, message = results_of(records(out)[1])
        self.assertEqual(results[24:], ["0.00", "", ""])
        self.assertEqual(message, "Invalid floating point operation.")

    def test_header_only_and_blank_lines(self):
        self.assertEqual(records(self.run_ok([], table([INPUTS]))), [INPUTS + RESULTS + ["Ошибка"]])
        out = self.run_ok([], table([INPUTS, [], DESIGN_INPUTS, []]))
        self.assertEqual(records(out)[1:], [[""], DESIGN_INPUTS + DESIGN_RESULTS + [""], [""]])

    # ---- spreadsheets as they are saved ---------------------------------

    def test_windows_1251_table_is_read_and_written_back_in_windows_1251(self):
        rows = [["Фирма", "ИНН"] + INPUTS, ['"ООО «Ёлка»; филиал"', "007712345678"] + DESIGN_INPUTS,
                ["Б", "1"] + ["0"] + DESIGN_INPUTS[1:]]
        in_utf8 = self.run_ok([], table(rows), status=1)
        in_cp1251 = self.run_ok([], table(rows).decode().encode("cp1251"), status=1)
        self.assertEqual(in_cp1251, in_utf8.decode().encode("cp1251"))
        self.assertEqual(records(in_utf8)[1], ["ООО «Ёлка»; филиал", "007712345678"] + DESIGN_INPUTS
                         + DESIGN_RESULTS + [""])
        # The option reads the file as it says, and the output follows it.
        self.assertEqual(self.run_ok(["--encoding", "cp1251"], table(rows).decode().encode("cp1251"),
                                     status=1), in_cp1251)
        self.assertEqual(self.run_ok(["--encoding=UTF-8"], table(rows), status=1), in_utf8)

    def test_utf8_read_as_windows_1251_is_written_back_byte_for_byte(self):
        rows = [["Фирма"] + INPUTS, ["Кальвента"] + DESIGN_INPUTS]
        out = self.run_ok(["--encoding", "cp1251"], table(rows))
        self.assertTrue(out.startswith("Фирма;S;".encode()), out[:40])
        self.assertIn("\r\nКальвента;1000000;".encode(), out)

    def test_bytes_of_neither_encoding_are_an_error_naming_the_line(self):
        utf8_then_cp1251 = table([["Фирма"] + INPUTS, ["А"] + DESIGN_INPUTS]) + \
            table([["Б"] + DESIGN_INPUTS]).decode().encode("cp1251")
        self.assert_usage_error([], "стандартный ввод, строка 3: байт 0xC1 не входит в текст UTF-8, а строка 1 "
                                    "записана в UTF-8: в таблице смешаны две кодировки (кодировку задаёт "
                                    "параметр --encoding utf-8 или --encoding cp1251)", utf8_then_cp1251)
        cp1251 = table([INPUTS, ["1000000", "80", "8", "3000", "200000", "10000", "8000"], ["Б"]]).decode()
        self.assert_usage_error(["--encoding", "utf-8"],
                                "стандартный ввод, строка 3: байт 0xC1 не входит в текст UTF-8 (кодировка "
                                "задана параметром --encoding utf-8; таблицу в Windows-1251 читает "
                                "--encoding cp1251)", cp1251.encode("cp1251"))
        undefined = table([["Фирма"] + INPUTS]).decode().encode("cp1251") + b"\x98;" + \
            ";".join(DESIGN_INPUTS).encode() + b"\r\n"
        self.assert_usage_error([], "стандартный ввод, строка 2: байт 0x98 не входит ни в текст UTF-8, ни в текст "
                                    "Windows-1251", undefined)
        self.assert_usage_error([], "стандартный ввод, строка 2: файл кончается посреди символа UTF-8, а строка 1 "
                                    "записана в UTF-8: в таблице смешаны две кодировки (кодировку задаёт "
                                    "параметр --encoding utf-8 или --encoding cp1251)",
                                table([["Фирма"] + INPUTS]) + "Ф".encode()[:1])
        self.assert_usage_error(["--encoding", "koi8-r"],
                                "параметр «--encoding»: кодировки «koi8-r» нет, бывают utf-8 и cp1251 "
                                "(справка: kalventa-batch --help)")

    def test_a_table_latin_at_first_is_read_as_utf8(self):
        # Beyond the first rows (and all the reader has looked at), Windows-1251 is too late.
        rows = [["Firm"] + INPUTS] + [["A"] + DESIGN_INPUTS] * 8000
        late = table(rows) + table([["Б"] + DESIGN_INPUTS]).decode().encode("cp1251")
        target = self.write("out.csv", b"old results")
        self.assert_old_file_untouched(
            ["-o", target], late, target,
            "стандартный ввод, строка 8002: байт 0xC1 не входит в текст UTF-8, а таблица читается в UTF-8: "
            "в её начале нет букв, кроме латинских (таблицу в Windows-1251 читает --encoding cp1251)")
        out = self.run_ok(["--encoding", "cp1251"], late)
        self.assertTrue(out.endswith("\r\nБ;1000000;".encode("cp1251") + b";".join(
            t.encode() for t in DESIGN_INPUTS[1:] + DESIGN_RESULTS) + b";\r\n"))

    def test_decimal_comma_is_read_without_the_option(self):
        rows = [INPUTS + ["ст.1"],
                DESIGN_INPUTS + [""],            # no separator: waits for the decision
                DESIGN_INPUTS + ["16,67"],       # decides the comma
                ["1000000.5"] + DESIGN_INPUTS[1:] + [""]]
        code, out, err = run([], table(rows))
        self.assertEqual((code, err), (1, ""))
        first, second, third = records(out)[1:]
        comma_results = [text.replace(".", ",") for text in DESIGN_RESULTS]
        self.assertEqual(results_of(first), (comma_results, ""))
        self.assertEqual(results_of(second), (comma_results, ""))
        self.assertEqual(results_of(third), ([""] * 27,
                         'Поле "Выручка" содержит неверное число "1000000.5": ошибка в символе 8. Десятичный '
                         'разделитель — запятая, как в строке 3, а не точка (точку читает --decimal-point)'))

    def test_a_point_decides_the_other_way(self):
        rows = [INPUTS, ["1000000.5"] + DESIGN_INPUTS[1:], ["12,5"] + DESIGN_INPUTS[1:]]
        code, out, _ = run([], table(rows))
        self.assertEqual(code, 1)
        first, second = records(out)[1:]
        self.assertEqual(results_of(first)[0][0], "1000000.50")
        self.assertEqual(results_of(second), ([""] * 27,
                         'Поле "Выручка" содержит неверное число "12,5": ошибка в символе 3. Десятичный '
                         'разделитель — точка, как в строке 2, а не запятая (запятую читает --decimal-comma)'))
        # The options decide instead.
        out = self.run_ok(["--decimal-comma"], table([INPUTS, ["12,5"] + DESIGN_INPUTS[1:]]))
        self.assertEqual(results_of(records(out)[1])[0][0], "12,50")
        self.assert_usage_error(["--decimal-comma", "--decimal-point"],
                                "параметры «--decimal-point» и «--decimal-comma» исключают друг друга "
                                "(справка: kalventa-batch --help)")

    def test_first_rows_without_a_separator_settle_the_point(self):
        rows = [INPUTS] + [DESIGN_INPUTS] * 1000 + [["12,5"] + DESIGN_INPUTS[1:]]
        code, out, _ = run([], table(rows))
        self.assertEqual(code, 1)
        out_rows = records(out)
        self.assertEqual(results_of(out_rows[1]), (DESIGN_RESULTS, ""))
        self.assertEqual(results_of(out_rows[-1])[1],
                         'Поле "Выручка" содержит неверное число "12,5": ошибка в символе 3. Десятичный '
                         'разделитель — точка, а не запятая: в числах первых строк таблицы не было ни точки, '
                         'ни запятой (запятую читает --decimal-comma)')

    def test_digit_groups_are_read_in_tables(self):
        for separator in (" ", "\u00a0", "\u202f"):
            with self.subTest(separator=repr(separator)):
                revenue = f"1{separator}000{separator}000"
                out = self.run_ok([], table([INPUTS, [revenue, "80", "8", f"3{separator}000,00", "200000",
                                                      "10000", "8000"]]))
                self.assertEqual(results_of(records(out)[1]),
                                 ([text.replace(".", ",") for text in DESIGN_RESULTS], ""))
        code, out, _ = run([], table([INPUTS, ["1 00 000"] + DESIGN_INPUTS[1:],
                                      ["1\u00a0000\u00a0000,5x"] + DESIGN_INPUTS[1:]]))
        self.assertEqual(code, 1)
        first, second = records(out)[1:]
        self.assertEqual(results_of(first)[1],
                         'Поле "Выручка" содержит неверное число "1 00 000": ошибка в символе 2.')
        self.assertEqual(results_of(second)[1],
                         'Поле "Выручка" содержит неверное число "1\u00a0000\u00a0000,5x": ошибка в символе 12.')

    def test_columns_named_as_the_windows_name_them(self):
        header = ["выручка", "% Прямых затрат", "Численность  сотрудников", "Средняя з/пл",
                  "Среднегодовая стоимость имущества", "ХОЗЯЙСТВЕННЫЕ РАСХОДЫ", "Реклама",
                  "НДС (ст. 1)", "Ст. 13"]
        out = self.run_ok([], table([header, DESIGN_INPUTS + ["0", "35"]]))
        out_header, row = records(out)
        self.assertEqual(out_header, header + RESULTS + ["Ошибка"])
        self.assertEqual(results_of(row)[0][:7], design_with(NO_VAT)[:7])

    def test_rates_file_as_a_spreadsheet_program_saves_it(self):
        # Windows-1251, the rate table window's captions, its own decimal comma.
        rates = self.write("rates.csv", "НДС (ст. 1);Налог на прибыль (ст. 13)\r\n0;34,5\r\n".encode("cp1251"))
        out = self.run_ok(["--rates", rates], table([INPUTS, DESIGN_INPUTS]))
        results = results_of(records(out)[1])[0]
        self.assertEqual(results[:7], design_with(NO_VAT)[:7])
        self.assertEqual(results[21:23], ["105880.00", "36528.60"])  # profit tax at 34.5 %
        rates = self.write("rates.csv", "ст.1;ст.2\r\n16,67;2.5\r\n".encode("cp1251"))
        self.assert_usage_error(["--rates", rates, "-"],
                                f"{rates}, строка 2: ставка «ст.2»: Неверное число \"2.5\": ошибка в символе 2. "
                                "Десятичный разделитель — запятая, как в строке 2, а не точка (точку читает "
                                "--decimal-point)")

    def test_a_header_that_looks_like_a_rate_or_input_is_a_warning(self):
        header = INPUTS + ["ст.14", "Выручка, руб.", "Налог на прибыль (ст.13)", "ct.2"]
        code, out, err = run([], table([header, DESIGN_INPUTS + ["1", "2", "0", "0"]]))
        self.assertEqual(code, 0)
        prefix = "kalventa-batch: предупреждение: стандартный ввод, строка 1: "
        self.assertEqual(err.splitlines(), [
            prefix + "столбец 8 «ст.14» похож на ставку, но такой ставки нет (ставки: ст.1 … ст.13): "
                     "расчёт его не читает, он переносится как прочий",
            prefix + "столбец 9 «Выручка, руб.» похож на столбец «S» (Выручка), но назван иначе: "
                     "расчёт его не читает, он переносится как прочий",
            prefix + "столбец 11 «ct.2» похож на ставку «ст.2» (Налог на пользователей автодорог (ст. 2)), "
                     "но назван иначе: расчёт его не читает, он переносится как прочий"])
        out_header, row = records(out)
        self.assertEqual(out_header, header + RESULTS + ["Ошибка"])
        self.assertEqual(results_of(row)[0][22], "0.00")  # ст.13 by its caption; the Latin "ct.2" is not ст.2
        self.assertEqual(results_of(row)[0][6], DESIGN_RESULTS[6])

    def test_two_columns_naming_the_same_rate_are_an_error(self):
        self.assert_usage_error([], "стандартный ввод, строка 1: столбцы 8 «ст.1» и 9 «НДС (ст. 1)» оба означают "
                                    "«ст.1» (НДС (ст. 1))", table([INPUTS + ["ст.1", "НДС (ст. 1)"]]))

    def test_indicators_and_flags_after_the_error_column(self):
        indicators = ["Сопоставимая налоговая нагрузка, %", "Нагрузка по страховым взносам, %"]
        flags = ["Нагрузка ниже среднеотраслевой", "Зарплата ниже среднеотраслевой", "Убыток"]
        rows = [INPUTS, DESIGN_INPUTS, ["0"] + DESIGN_INPUTS[1:]]
        code, out, _ = run(["--indicators"], table(rows))
        self.assertEqual(code, 1)
        header, first, stopped = records(out)
        self.assertEqual(header, INPUTS + RESULTS + ["Ошибка"] + indicators)
        self.assertEqual(first[-3:], ["", "11.79", "1.14"])
        self.assertEqual(stopped[-3:], [ZERO_REVENUE_STOP, "", ""])

        code, out, _ = run(["--sector-burden", "12", "--sector-wage", "3 500,0"], table(rows))
        self.assertEqual(code, 1)
        header, first, stopped = records(out)
        self.assertEqual(header, INPUTS + RESULTS + ["Ошибка"] + indicators + flags)
        self.assertEqual(first[-5:], ["11.79", "1.14", "да", "да", "нет"])
        self.assertEqual(stopped[-5:], ["", "", "", "да", "да"])
        # A table already holding them computes them anew.
        code, again, _ = run(["--sector-burden=11,5", "--sector-wage=3000"], out)
        self.assertEqual(records(again)[0], header)
        self.assertEqual(records(again)[1], first[:-3] + ["нет", "нет", "нет"])

        hint = " (справка: kalventa-batch --help)"
        self.assert_usage_error(["--sector-burden", "12"], "параметру «--sector-burden» нужен и «--sector-wage»" + hint)
        self.assert_usage_error(["--sector-wage", "1", "--sector-burden", "двенадцать"],
                                "параметру «--sector-burden» нужно число, а не «двенадцать»" + hint)

    def test_a_table_saved_by_a_russian_spreadsheet_program_computes_exactly(self):
        # Windows-1251, ";", decimal commas, digit groups with no-break spaces, quoted names, CR LF.
        firms = [("ООО \"Вектор; опт\"", "2 345 678,90", "72,5", "12", "28 350,75", "1 250 000", "15 400,5",
                  "9 800", "18"),
                 ("ИП Ёжиков", "980 000", "81", "3", "19 242", "0", "7 000,25", "0", "20"),
                 ("АО «Север»", "12 000 000,01", "65,25", "140", "41 000", "30 000 000", "600 000", "250 000,5",
                  "16,67")]
        header = "Наименование;S;pz;n;w;K;y3;y4;ст.1\r\n"
        saved = header + "".join(
            '"' + name.replace('"', '""') + '";' + ";".join(v.replace(" ", "\u00a0") for v in values) + "\r\n"
            for name, *values in firms)
        plain = "Наименование,S,pz,n,w,K,y3,y4,ст.1\n" + "".join(
            "x," + ",".join(v.replace(" ", "").replace(",", ".") for v in values) + "\n" for _, *values in firms)
        out = self.run_ok([], saved.encode("cp1251"))
        expected = records(self.run_ok([], plain.encode()), ",", "\n")
        got = records(out.decode("cp1251").encode(), ";", "\r\n")
        self.assertEqual(got[0][0], "Наименование")
        for firm, saved_row, plain_row in zip(firms, got[1:], expected[1:]):
            self.assertEqual(saved_row[0], firm[0])
            self.assertEqual(saved_row[1:9], [v.replace(" ", "\u00a0") for v in firm[1:]])
            self.assertEqual(results_of(saved_row), ([t.replace(".", ",") for t in results_of(plain_row)[0]], ""))
        self.assertEqual(results_of(got[1])[0][0], "2345678,90")

    # ---- files and usage -------------------------------------------------

    def test_standard_input_to_standard_output(self):
        data = table([INPUTS, DESIGN_INPUTS])
        expected = self.run_ok([], data)
        self.assertEqual(self.run_ok(["-"], data), expected)
        self.assertEqual(self.run_ok([self.write("in.csv", data)]), expected)
        self.assertEqual(self.run_ok(["--", "-"], data), expected)

    def test_output_file_replaces_the_old_one_and_keeps_its_permissions(self):
        source = self.write("in.csv", table([INPUTS, DESIGN_INPUTS]))
        target = self.write("out.csv", b"old")
        os.chmod(target, 0o640)
        self.assertEqual(self.run_ok([source, "--output", target]), b"")
        self.assertEqual(records(Path(target).read_bytes())[1], DESIGN_INPUTS + DESIGN_RESULTS + [""])
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["in.csv", "out.csv"])

        fresh = str(self.dir / "fresh.csv")
        self.run_ok(["-o", fresh, source])
        self.assertEqual(stat.S_IMODE(os.stat(fresh).st_mode), 0o666 & ~current_umask())

    def test_output_to_a_device_writes_it_in_place(self):
        source = self.write("in.csv", table([INPUTS, DESIGN_INPUTS]))
        self.run_ok([source, "-o", "/dev/null"])
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        self.assertEqual([name for name in os.listdir("/dev") if name.startswith(".null")], [])

        fifo = self.dir / "fifo"
        os.mkfifo(fifo)
        process = subprocess.Popen(["cat", str(fifo)], stdout=subprocess.PIPE)
        self.run_ok([source, "-o", str(fifo)])
        out, _ = process.communicate(timeout=60)
        self.assertEqual(out, self.run_ok([source]))
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_output_may_be_the_input(self):
        path = self.write("firms.csv", table([INPUTS, DESIGN_INPUTS]))
        self.run_ok([path, f"--output={path}"])
        self.assertEqual(records(Path(path).read_bytes())[1], DESIGN_INPUTS + DESIGN_RESULTS + [""])

    def test_help_and_version(self):
        out = self.run_ok(["--help"])
        self.assertTrue(out.decode().startswith("Использование: kalventa-batch"))
        for option in ("--decimal-comma", "--decimal-point", "--encoding", "--indicators", "--sector-burden",
                       "--sector-wage", ".xlsx", "--captions", "Десятичный разделитель"):
            self.assertIn(option, out.decode())
        self.assertEqual(self.run_ok(["-h"]), out)
        self.assertRegex(self.run_ok(["--version"]).decode(), r"^kalventa-batch \d+\.\d+\n$")

    def test_usage_errors(self):
        hint = " (справка: kalventa-batch --help)"
        self.assert_usage_error(["--colour"], "неизвестный параметр «--colour»" + hint)
        self.assert_usage_error(["-x"], "неизвестный параметр «-x»" + hint)
        self.assert_usage_error(["--rates"], "параметру «--rates» нужно имя файла" + hint)
        self.assert_usage_error(["a.csv", "-o"], "параметру «-o» нужно имя файла" + hint)
        self.assert_usage_error(["a.csv", "--output="], "параметру «--output» нужно имя файла" + hint)
        self.assert_usage_error(["--rates", "", "a.csv"], "параметру «--rates» нужно имя файла" + hint)
        self.assert_usage_error(["a.csv", "b.csv"],
                                "лишний аргумент «b.csv»: входной файл только один" + hint)

    def test_file_errors(self):
        missing = str(self.dir / "missing.csv")
        self.assert_usage_error([missing], f"{missing}: не удаётся открыть: нет такого файла или папки")
        self.assert_usage_error([str(self.dir)], f"{self.dir}: не удаётся открыть: это папка, а не файл")
        self.assert_usage_error([], "стандартный ввод: файл пуст: нет строки заголовка")
        self.assert_usage_error([], "стандартный ввод, строка 1: в заголовке нет обязательного столбца "
                                    "«K» (Среднегодовая стоимость имущества)",
                                table([["S", "pz", "n", "w", "Капитал", "y3", "y4"]]))
        self.assert_usage_error([], "стандартный ввод, строка 1: в заголовке нет обязательного столбца "
                                    "«K» (Среднегодовая стоимость имущества); на «K» похож столбец 5 «К», но назван иначе",
                                table([["S", "pz", "n", "w", "К", "y3", "y4"]]))  # a Cyrillic К
        self.assert_usage_error([], "стандартный ввод, строка 1: в заголовке нет обязательных столбцов "
                                    "«S» (Выручка), «pz» (% прямых затрат), «n» (Численность сотрудников), "
                                    "«w» (Средняя зарплата), «K» (Среднегодовая стоимость имущества), "
                                    "«y3» (Хозяйственные расходы), «y4» (Реклама)",
                                table([["Фирма", "ИНН"]], ","))
        self.assert_usage_error(
            [], "стандартный ввод, строка 5: кавычка, открытая в этой строке, не закрыта до конца файла",
            table([INPUTS, DESIGN_INPUTS, ['"a\r\nb"'] + DESIGN_INPUTS, ['"c'] + DESIGN_INPUTS]))
        source = self.write("in.csv", table([INPUTS, DESIGN_INPUTS]))
        self.assert_usage_error([source, "--rates", missing],
                                f"{missing}: не удаётся открыть: нет такого файла или папки")
        rates = self.write("rates.csv", table([["ст.1", "Фирма"], ["1", "2"]]))
        self.assert_usage_error([source, "--rates", rates],
                                f"{rates}, строка 1: столбец «Фирма» — не ставка: "
                                "в файле ставок бывают только столбцы ст.1 … ст.13")
        target = str(self.dir / "no" / "out.csv")
        self.assert_usage_error([source, "-o", target],
                                f"{target}: не удаётся создать файл в папке «{self.dir / 'no'}»: "
                                "нет такого файла или папки")
        self.assert_usage_error([source, "-o", str(self.dir)], f"{self.dir}: не удаётся записать: это папка, а не файл")

    # ---- never half a file -------------------------------------------------

    def assert_old_file_untouched(self, args, stdin, target, message):
        code, out, err = run(args, stdin)
        self.assertEqual((code, out), (2, b""))
        self.assertEqual(err, f"kalventa-batch: {message}\n")
        self.assertEqual(Path(target).read_bytes(), b"old results")
        leftovers = [p.name for p in Path(target).parent.iterdir() if p.name.startswith(".")]
        self.assertEqual(leftovers, [])

    def test_failed_run_leaves_the_old_output_untouched(self):
        target = self.write("out.csv", b"old results")
        # Far more than the output buffer is written before the input turns out to be broken.
        rows = [INPUTS] + [DESIGN_INPUTS] * 5000 + [['"open'] + DESIGN_INPUTS[1:]]
        self.assert_old_file_untouched(
            ["-o", target], table(rows), target,
            "стандартный ввод, строка 5002: кавычка, открытая в этой строке, не закрыта до конца файла")
        self.assert_old_file_untouched(
            ["-o", target], table([["S"], ["1"]]), target,
            "стандартный ввод, строка 1: в заголовке нет обязательных столбцов «pz» (% прямых затрат), "
            "«n» (Численность сотрудников), «w» (Средняя зарплата), «K» (Среднегодовая стоимость имущества), "
            "«y3» (Хозяйственные расходы), «y4» (Реклама)")
        self.assert_old_file_untouched(
            [str(self.dir / "none.csv"), "-o", target], b"", target,
            f"{self.dir / 'none.csv'}: не удаётся открыть: нет такого файла или папки")

    def test_full_disk_leaves_the_old_output_untouched(self):
        with SmallFileSystem(self.dir / "small") as small:
            target = small / "out.csv"
            target.write_bytes(b"old results")
            rows = [INPUTS] + [DESIGN_INPUTS] * 2000
            self.assert_old_file_untouched(["-o", str(target)], table(rows), target,
                                           f"{target}: ошибка записи: на диске нет места")

    def test_read_only_folder_is_a_file_error(self):
        with SmallFileSystem(self.dir / "small") as small:
            target = small / "out.csv"
            target.write_bytes(b"old results")
            subprocess.run(["mount", "-o", "remount,ro", str(small)], check=True)
            self.assert_old_file_untouched(
                ["-o", str(target)], table([INPUTS, DESIGN_INPUTS]), target,
                f"{target}: не удаётся создать файл в папке «{small}»: файловая система только для чтения")

    # ---- the terminal --------------------------------------------------------

    def test_progress_line_on_a_terminal_for_a_long_run(self):
        primary, secondary = pty.openpty()
        process = subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=secondary)
        os.close(secondary)
        process.stdin.write(table([INPUTS] + [DESIGN_INPUTS] * 3))
        process.stdin.flush()
        time.sleep(1.5)  # the input is slow to come: the run takes more than a moment
        process.stdin.write(table([DESIGN_INPUTS] * 2))
        process.stdin.close()
        out = process.stdout.read()
        process.stdout.close()
        self.assertEqual(process.wait(timeout=60), 0)
        seen = read_terminal(primary)
        os.close(primary)
        self.assertEqual(len(records(out)), 6)
        self.assertRegex(seen, r"^\rkalventa-batch: обработано строк: 5, строк в секунду: \d+\r?\n$")

    def test_quick_run_on_a_terminal_writes_nothing_there(self):
        primary, secondary = pty.openpty()
        result = subprocess.run([BINARY], input=table([INPUTS, DESIGN_INPUTS]), stdout=subprocess.PIPE,
                                stderr=secondary, timeout=60)
        os.close(secondary)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(read_terminal(primary), "")
        os.close(primary)


def read_terminal(primary):
    """Everything the program wrote to the terminal, once it has ended."""
    data = b""
    while select.select([primary], [], [], 0.2)[0]:
        try:
            chunk = os.read(primary, 4096)
        except OSError:  # the other side is closed
            break
        if not chunk:
            break
        data += chunk
    return data.decode()


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main()
