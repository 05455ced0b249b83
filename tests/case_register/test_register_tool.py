"""The real kalventa-register program, run as a user runs it, against an
SQLite register in a scratch folder and a database of its own on the
private PostgreSQL server (private_postgres.sh, started by the CTest
fixture).

KALVENTA_REGISTER_TOOL names the binary, PRIVATE_POSTGRES_POINTER the file
that holds the server's folder, KALVENTA_CRITERIA_MODEL the folder of the
independent model of the criteria (tests/criteria).
"""

import csv
import fcntl
import io
import itertools
import os
import pwd
import random
import signal
import sqlite3
import stat
import subprocess
import sys
import termios
import time
import unittest
from pathlib import Path

BINARY = os.environ["KALVENTA_REGISTER_TOOL"]
POINTER = Path(os.environ["PRIVATE_POSTGRES_POINTER"])
sys.path.insert(0, os.environ["KALVENTA_CRITERIA_MODEL"])
import criteria_model  # noqa: E402
from kalventa_tools import ScratchFolderTest  # noqa: E402

PROGRAM = "kalventa-register"
INPUTS = ["S", "pz", "n", "w", "K", "y3", "y4"]
SYMBOLS = ["S", "x1", "p_z", "x2", "НДСбюд", "y", "x3", "x4", "f", "x5", "x6", "x7", "x8", "x9",
           "x13", "y2", "y3", "x10", "y4", "x11", "z", "V", "x12", "ch", "X", "N_B", "r"]
RESULTS = [f"{position} {symbol}" for position, symbol in enumerate(SYMBOLS, start=1)]
RATES = [f"ст.{number}" for number in range(1, 14)]
PAID = ["Уплачено НДС", "Уплачено налог на прибыль", "Уплачено налог на имущество", "Уплачено НДФЛ",
        "Уплачено страховые взносы", "Уплачено прочие налоги"]
REFERENCES = ["Год показателей отрасли", "Код ОКВЭД показателей отрасли", "Регион показателей отрасли",
              "Налоговая нагрузка отрасли (%)", "Рентабельность отрасли (%)", "Рентабельность активов отрасли (%)",
              "Зарплата в отрасли по региону (руб.)"]
HISTORY_HEADER = (["Период", "Наименование", "ИНН", "КПП", "Инспектор"] + INPUTS + RESULTS
                  + ["Код ОКВЭД", "Регион"] + RATES + ["Набор ставок"] + PAID + REFERENCES
                  + ["Ошибка", "Ревизия", "Сохранил", "Сохранено (UTC)", "Критерий 2", "Критерий 4"])
FIRMS_HEADER = ["ИНН", "Наименование", "Периодов", "Последний период", "Критерий 2", "Критерий 4", "Критериев"]
ANSWERS = {"yes": "да", "no": "нет", "no_data": "нет данных"}
DESIGN = ["1000000", "80", "8", "3000", "200000", "10000", "8000"]
LOGIN = pwd.getpwuid(os.getuid()).pw_name
WEIGHTS = [2, 4, 10, 3, 5, 9, 4, 6, 8]


def inn(number):
    """The n-th valid taxpayer number of an organisation."""
    digits = f"{780000000 + number:09d}"
    return digits + str(sum(w * int(d) for w, d in zip(WEIGHTS, digits)) % 11 % 10)


def table(rows, header=("Наименование", "ИНН", "КПП", *INPUTS)):
    lines = [";".join(header)] + [";".join(str(field) for field in row) for row in rows]
    return ("\r\n".join(lines) + "\r\n").encode()


def records(output):
    """The rows of a table the program wrote, after checking its form: UTF-8
    with a byte order mark, ";" and CR LF."""
    assert output.startswith("\ufeff".encode()), output[:20]
    text = output.decode()[1:]
    assert text.endswith("\r\n"), repr(text[-20:])
    unquoted = "".join(text.split('"')[0::2])
    assert "\n" not in unquoted.replace("\r\n", ""), repr(text)
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=";", strict=True))


def as_dicts(rows):
    header, *body = rows
    return [dict(zip(header, row)) for row in body]


class Register:
    """Where a test's register lives, and the program run against it."""

    def __init__(self, backend, folder):
        self.backend = backend
        self.environment = dict(os.environ, XDG_DATA_HOME=str(folder / "data"), HOME=str(folder / "home"))
        self.environment.pop("KALVENTA_REGISTER", None)
        self.file = folder / "data" / "kalventa" / "register.sqlite"
        self.database = None
        if backend == "postgresql":
            self.server = POINTER.read_text().strip()
            self.database = f"tool_{os.getpid()}_{next(DATABASES)}"
            self.psql("postgres", f"CREATE DATABASE {self.database}")
            self.environment["KALVENTA_REGISTER"] = self.address

    @property
    def address(self):
        if self.database:
            return f"postgresql://kalventa@/{self.database}?host={self.server}"
        return str(self.file)

    def psql(self, database, statement):
        result = subprocess.run(["psql", "-XAtq", "-v", "ON_ERROR_STOP=1", "-h", self.server, "-U", "kalventa",
                                 "-d", database, "-c", statement], capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, result.stderr
        return result.stdout

    def close(self):
        if self.database:
            self.psql("postgres", f"DROP DATABASE {self.database} WITH (FORCE)")

    def run(self, *arguments, stdin=b"", environment=None):
        result = subprocess.run([BINARY, *arguments], input=stdin, capture_output=True, timeout=300,
                                env=environment or self.environment)
        return result.returncode, result.stdout, result.stderr.decode()

    def start(self, *arguments, **streams):
        return subprocess.Popen([BINARY, *arguments], env=self.environment, **streams)


DATABASES = itertools.count()


class ToolTestBase(ScratchFolderTest):
    prefix = "kalventa-register-test-"

    def for_each_register(self, check):
        """Runs check(register) on a fresh register of each kind in turn."""
        for backend in ("sqlite", "postgresql"):
            folder = self.dir / backend
            folder.mkdir()
            register = Register(backend, folder)
            try:
                with self.subTest(backend=backend):
                    check(register)
            finally:
                register.close()

    def write(self, name, data):
        path = self.dir / name
        path.write_bytes(data)
        return str(path)

    def assert_message(self, stderr, *pieces):
        self.assertTrue(stderr.startswith(f"{PROGRAM}: "), stderr)
        for piece in pieces:
            self.assertIn(piece, stderr)

    def imported(self, register, data, *options):
        status, output, error = register.run("import", self.write("firms.csv", data), *options)
        self.assertEqual((status, output), (0, b""), error)
        return error


class CommandLineTest(ToolTestBase):
    def test_help_and_version(self):
        register = Register("sqlite", self.dir)
        status, output, error = register.run("--help")
        self.assertEqual((status, error), (0, ""))
        self.assertTrue(output.decode().startswith("Использование: kalventa-register"))
        for command in ("import ФАЙЛ", "history ИНН", "firms", "criteria ИНН", "search ТЕКСТ", "--register АДРЕС",
                        "Код возврата"):
            self.assertIn(command, output.decode())
        self.assertEqual(register.run("--version"), (0, b"kalventa-register 3.1\n", ""))
        # Answering questions makes no register.
        self.assertFalse(register.file.exists())

    def test_usage_errors(self):
        register = Register("sqlite", self.dir)
        table_file = self.write("t.csv", table([["Ромашка", inn(1), "", *DESIGN]]))
        cases = {
            "no command": ([], "не указана команда"),
            "unknown command": (["store", table_file], "неизвестная команда «store»"),
            "no argument": (["history"], "команде «history» нужен аргумент: ИНН фирмы"),
            "an argument too many": (["firms", "x"], "лишний аргумент «x» команды «firms»"),
            "unknown option": (["--verbose", "firms"], "неизвестный параметр «--verbose»"),
            "a period for the history": (["history", inn(1), "--period", "01.2024"], "только для команды «import»"),
            "no month": (["import", table_file, "--period", "13.2024"], "нужен месяц в виде ММ.ГГГГ, а не «13.2024»"),
            "no seconds": (["--wait", "пять", "firms"], "целое число секунд"),
            "an output for the import": (["import", table_file, "-o", "x.csv"], "«--output» ей не нужен"),
            "both separators": (["import", table_file, "--decimal-point", "--decimal-comma"], "исключают друг друга"),
            "no register address": (["--register", "", "firms"], "нужно адрес журнала"),
            "a wrong taxpayer number": (["history", "7707083894"], "не сходится контрольная 10-я цифра"),
        }
        for name, (arguments, message) in cases.items():
            with self.subTest(name):
                status, output, error = register.run(*arguments)
                self.assertEqual((status, output), (2, b""), error)
                self.assert_message(error, message, "(справка: kalventa-register --help)")
        self.assertFalse(register.file.exists())

    def test_password_in_address_refused(self):
        register = Register("sqlite", self.dir)
        address = "postgresql://inspector:Secret42@db.example.org/register"
        for arguments, environment in ((["--register", address, "firms"], None),
                                       (["firms"], dict(register.environment, KALVENTA_REGISTER=address))):
            status, output, error = register.run(*arguments, environment=environment)
            self.assertEqual((status, output), (2, b""))
            self.assert_message(error, "пароль в адресе не принимается", "~/.pgpass")
            self.assertNotIn("Secret42", error)
        self.assertEqual(list(self.dir.iterdir()), [])

    def test_default_register_is_private(self):
        register = Register("sqlite", self.dir)
        self.imported(register, table([["Ромашка", inn(1), "", *DESIGN]]), "--period", "01.2024")
        self.assertEqual(stat.S_IMODE(register.file.stat().st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(register.file.parent.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE((self.dir / "data").stat().st_mode), 0o700)


class RegisterCommandsTest(ToolTestBase):
    def test_import_history_and_firms(self):
        def check(register):
            firms = [["ООО «Ромашка»", inn(1), "773601001", *DESIGN],
                     ["\"Фирма; с точкой с запятой\"", inn(2), "", "2500000", "75", "20", "45000", "900000", "0",
                      "0"]]
            error = self.imported(register, table(firms), "--period", "03.2024")
            self.assert_message(error, f"в журнал «{register.address}» записано расчетов: 2 за период 03.2024")
            months = table([["Ромашка", inn(1), "773601001", "01.2024", *DESIGN],
                            ["Ромашка", inn(1), "773601001", "2.2024", "1100000", *DESIGN[1:]],
                            ["ООО «Ромашка»", inn(1), "773601001", "03.2024", "1200000", *DESIGN[1:]]],
                           header=("Наименование", "ИНН", "КПП", "Период", *INPUTS))
            self.imported(register, months)

            status, output, error = register.run("history", inn(1))
            self.assertEqual((status, error), (0, ""))
            rows = records(output)
            self.assertEqual(rows[0], HISTORY_HEADER)
            history = as_dicts(rows)
            self.assertEqual([row["Период"] for row in history], ["01.2024", "02.2024", "03.2024"])
            self.assertEqual([row["S"] for row in history], ["1000000", "1100000", "1200000"])
            self.assertEqual([row["1 S"] for row in history], ["1000000.00", "1100000.00", "1200000.00"])
            self.assertEqual([row["Ревизия"] for row in history], ["1", "1", "2"])
            self.assertEqual({row["Сохранил"] for row in history}, {LOGIN})
            self.assertEqual(history[0]["25 X"], "374448.13")
            self.assertEqual(history[2]["Наименование"], "ООО «Ромашка»")
            self.assertEqual({row["Критерий 2"] for row in history}, {"нет данных"})

            status, output, error = register.run("firms")
            self.assertEqual((status, error), (0, ""))
            firms_rows = records(output)
            self.assertEqual(firms_rows[0], FIRMS_HEADER)
            self.assertEqual(firms_rows[1:], [
                [inn(1), "ООО «Ромашка»", "3", "03.2024", "нет данных", "нет данных", "0"],
                [inn(2), "Фирма; с точкой с запятой", "1", "03.2024", "нет данных", "нет данных", "0"]])

            status, output, error = register.run("search", "точкой")
            self.assertEqual((status, error), (0, ""))
            self.assertEqual(records(output), [["ИНН", "КПП", "Наименование", "Последний период"],
                                               [inn(2), "", "Фирма; с точкой с запятой", "03.2024"]])

            # Into a file, written whole, nothing on standard output.
            status, output, error = register.run("history", inn(1), "-o", str(self.dir / "history.csv"))
            self.assertEqual((status, output, error), (0, b"", ""))
            self.assertEqual(records((self.dir / "history.csv").read_bytes()), rows)
        self.for_each_register(check)

    def test_nothing_found(self):
        def check(register):
            for command in (["history", inn(5)], ["criteria", inn(5)]):
                status, output, error = register.run(*command)
                self.assertEqual((status, output), (1, b""))
                self.assert_message(error, f"в журнале нет расчетов фирмы с ИНН «{inn(5)}»")
            status, output, error = register.run("search", "ромашка")
            self.assertEqual((status, output), (1, b""))
            self.assert_message(error, "нет фирм")
            # An empty register lists no firm, and that is no fault.
            status, output, error = register.run("firms")
            self.assertEqual((status, error), (0, ""))
            self.assertEqual(records(output), [FIRMS_HEADER])
        self.for_each_register(check)

    def test_rows_not_stored_are_reported(self):
        def check(register):
            rows = [["Верная", inn(1), "", *DESIGN], ["Без номера", "", "", *DESIGN],
                    ["Чужой номер", "7707083894", "", *DESIGN], ["Остановится", inn(2), "", "0", *DESIGN[1:]]]
            status, output, error = register.run("import", self.write("t.csv", table(rows)), "--period", "01.2024")
            self.assertEqual((status, output), (1, b""))
            lines = error.splitlines()
            self.assertEqual(len(lines), 3, error)
            self.assert_message(lines[0], "t.csv, строка 3: ИНН «» должен состоять из 10 цифр",
                                "строка в журнал не записана")
            self.assert_message(lines[1], "t.csv, строка 4: ИНН «7707083894»: не сходится контрольная 10-я цифра")
            self.assert_message(lines[2], "записано расчетов: 2 за период 01.2024",
                                "из них с остановленным расчетом: 1", "не записано строк: 2")
            status, output, _ = register.run("firms")
            self.assertEqual([row[0] for row in records(output)[1:]], [inn(1), inn(2)])
        self.for_each_register(check)

    def test_table_that_cannot_be_read_stores_nothing(self):
        def check(register):
            good = table([["Первая", inn(1), "", *DESIGN]])
            self.imported(register, good, "--period", "01.2024")
            cases = {"no such file": (str(self.dir / "missing.csv"), "missing.csv"),
                     "no input columns": (self.write("bad.csv", b"a;b\r\n1;2\r\n"), "bad.csv"),
                     "ends inside quotes": (self.write("q.csv", good + "\"Вторая;".encode() + inn(2).encode()),
                                            "q.csv")}
            for name, (path, message) in cases.items():
                with self.subTest(name):
                    status, output, error = register.run("import", path, "--period", "02.2024")
                    self.assertEqual((status, output), (2, b""))
                    self.assert_message(error, message)
            status, output, _ = register.run("firms")
            self.assertEqual(records(output)[1:], [[inn(1), "Первая", "1", "01.2024", "нет данных", "нет данных", "0"]])
            # Without a period and without the column.
            status, output, error = register.run("import", self.write("t.csv", good))
            self.assertEqual((status, output), (2, b""))
            self.assert_message(error, "в таблице нет столбца «Период», а период всех строк не задан")
        self.for_each_register(check)


def month_rows(generator, firm_number, name):
    """A firm's months over 2023 and 2024: some missing, figures that make
    losses in some years, expenses and revenue that move."""
    rows = []
    level = generator.choice([90_000, 300_000, 1_000_000, 3_000_000])
    for year, month in itertools.product((2023, 2024), range(1, 13)):
        if generator.random() < 0.3:
            continue
        revenue = int(level * generator.uniform(0.6, 1.6) * (1.3 if year == 2024 else 1))
        rows.append([name, inn(firm_number), "773601001", f"{month:02d}.{year}", revenue,
                     generator.choice([60, 80, 95]), generator.randint(2, 12), 3000, 200000,
                     generator.randint(0, 40000), 8000])
    return rows


class CriteriaTest(ToolTestBase):
    def test_criteria_agree_with_the_model(self):
        """The history's criteria at each period, the firms' and the
        criteria command's, against the independent model over the results
        the register holds."""
        generator = random.Random(11)
        header = ("Наименование", "ИНН", "КПП", "Период", *INPUTS)
        rows = []
        for number in range(1, 9):
            rows += month_rows(generator, number, f"Фирма {number}")
        # A month saved again with other figures: the later revision counts.
        revised = [row[:] for row in rows[:3]]
        for row in revised:
            row[4] = 50000
        # A subdivision of firm 1 in one month, and a month whose computation
        # stops (no figures).
        extra = [["Фирма 1, филиал", inn(1), "773601002", rows[0][3], 400000, 80, 3, 3000, 0, 0, 0],
                 ["Фирма 2", inn(2), "773601001", "12.2024", 0, 80, 3, 3000, 0, 0, 0]]
        def check(register):
            self.imported(register, table(rows, header))
            # The month that stops is stored, and said so.
            status, _, error = register.run("import", self.write("more.csv", table(revised + extra, header)))
            self.assertEqual(status, 1, error)
            self.assert_message(error, "записано расчетов: 5, из них с остановленным расчетом: 1")
            seen = {"losses": set(), "growth": set()}
            status, output, error = register.run("firms")
            self.assertEqual((status, error), (0, ""))
            firms = {row["ИНН"]: row for row in as_dicts(records(output))}
            self.assertEqual(len(firms), 8)
            for number in range(1, 9):
                status, output, error = register.run("history", inn(number))
                self.assertEqual((status, error), (0, ""))
                history = as_dicts(records(output))
                entries = []
                for row in history:
                    month, year = row["Период"].split(".")
                    entries.append((int(year), int(month), row["2 x1"], row["4 x2"], row["6 y"], row["21 z"],
                                    row["22 V"]))
                for k, row in enumerate(history):
                    # As the criteria stood at that period.
                    upto = [entry for entry in entries if entry[:2] <= entries[k][:2]]
                    self.assertEqual(row["Критерий 2"], ANSWERS[criteria_model.loss_years(upto)[0]], (number, k))
                    self.assertEqual(row["Критерий 4"], ANSWERS[criteria_model.expense_growth(upto)[0]], (number, k))
                losses = ANSWERS[criteria_model.loss_years(entries)[0]]
                growth = ANSWERS[criteria_model.expense_growth(entries)[0]]
                share = ANSWERS[criteria_model.deduction_share(entries)[0]]
                seen["losses"].add(losses)
                seen["growth"].add(growth)
                firm = firms[inn(number)]
                self.assertEqual((firm["Критерий 2"], firm["Критерий 4"]), (losses, growth))
                self.assertEqual(firm["Критериев"], str([losses, growth].count("да")))
                self.assertEqual(firm["Периодов"], str(len({entry[:2] for entry in entries})))
                status, output, error = register.run("criteria", inn(number))
                self.assertEqual((status, error), (0, ""))
                answers = records(output)
                self.assertEqual(answers[0], ["Критерий", "Ответ", "Показатели"])
                self.assertEqual([row[1] for row in answers[1:]], [losses, share, growth])
                self.assertTrue(all(row[2] for row in answers[1:]))
            # The firms reach both answers of criterion 2 and 4.
            self.assertLessEqual({"да", "нет"}, seen["losses"])
            self.assertLessEqual({"да", "нет"}, seen["growth"])
        self.for_each_register(check)


class WritersTest(ToolTestBase):
    def test_two_imports_at_once_lose_nothing(self):
        count = 3000
        tables = {}
        for tag, revenue in (("a", 1_000_000), ("b", 2_000_000)):
            tables[tag] = self.write(f"{tag}.csv", table([[f"Фирма {n}", inn(n), "", revenue + n, *DESIGN[1:]]
                                                          for n in range(count)]))
        def check(register):
            for periods in (("01.2024", "02.2024"), ("03.2024", "03.2024")):
                # One import waits for the other's as long as it takes: what is
                # kept is checked here, not how fast a busy machine imports.
                processes = [register.start("import", tables[tag], "--period", period, "--wait", "120",
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                             for tag, period in zip("ab", periods)]
                for process in processes:
                    output, error = process.communicate(timeout=300)
                    self.assertEqual((process.returncode, output), (0, b""), error.decode())
            status, output, error = register.run("firms")
            self.assertEqual((status, error), (0, ""))
            firms = as_dicts(records(output))
            self.assertEqual(len(firms), count)
            self.assertEqual({firm["Периодов"] for firm in firms}, {"3"})
            for n in (0, 1234, count - 1):
                history = as_dicts(records(register.run("history", inn(n))[1]))
                self.assertEqual([(row["Период"], row["S"]) for row in history[:2]],
                                 [("01.2024", str(1_000_000 + n)), ("02.2024", str(2_000_000 + n))])
                self.assertEqual(history[2]["Ревизия"], "2")
                self.assertIn(history[2]["S"], {str(1_000_000 + n), str(2_000_000 + n)})
        self.for_each_register(check)

    def test_writer_killed_mid_import_leaves_register_as_before(self):
        count = 2000
        rows = table([[f"Фирма {n}", inn(n), "", 1_000_000 + n, *DESIGN[1:]] for n in range(count)])
        def check(register):
            self.imported(register, table([["Первая", inn(0), "", *DESIGN]]), "--period", "01.2024")
            before = register.run("firms")
            before_history = register.run("history", inn(0))
            process = register.start("import", "-", "--period", "02.2024", stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                process.stdin.write(rows)
                process.stdin.flush()
                self.wait_until_read(process)
                self.assertTrue(self.transaction_open(register, process), "no open transaction to kill")
            finally:
                process.kill()
                process.wait()
                process.stdin.close()
                process.stdout.close()
                process.stderr.close()
            self.assertEqual(process.returncode, -signal.SIGKILL)
            self.assertEqual(register.run("firms"), before)
            self.assertEqual(register.run("history", inn(0)), before_history)
            # The register takes the next import at once.
            self.imported(register, rows, "--period", "02.2024", "--wait", "0")
            self.assertEqual(len(records(register.run("firms")[1])), count + 1)
        self.for_each_register(check)

    def wait_until_read(self, process):
        """Until the program has read everything written to it and waits
        for more: every row written has been computed and given to the
        register."""
        deadline = time.monotonic() + 120
        unread = bytearray(4)
        while time.monotonic() < deadline:
            fcntl.ioctl(process.stdin.fileno(), termios.FIONREAD, unread)
            state = Path(f"/proc/{process.pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
            if int.from_bytes(unread, sys.byteorder) == 0 and state == "S":
                return
            time.sleep(0.02)
        self.fail("the import did not read its table")

    def transaction_open(self, register, process):
        """Whether the import's transaction is open, holding rows."""
        if register.backend == "sqlite":
            other = sqlite3.connect(register.file, timeout=0)
            try:
                other.execute("BEGIN IMMEDIATE")
                other.rollback()
                return False
            except sqlite3.OperationalError as error:
                return "locked" in str(error)
            finally:
                other.close()
        state = register.psql(register.database, "SELECT state FROM pg_stat_activity WHERE application_name = "
                                                 "'kalventa' AND datname = current_database()")
        return state.strip() == "idle in transaction"

    def test_busy_register_reported(self):
        register = Register("sqlite", self.dir)
        self.imported(register, table([["Первая", inn(0), "", *DESIGN]]), "--period", "01.2024")
        other = sqlite3.connect(register.file, timeout=0, isolation_level=None)
        other.execute("BEGIN IMMEDIATE")
        try:
            started = time.monotonic()
            status, output, error = register.run("--wait", "1", "import", self.write("t.csv", table(
                [["Вторая", inn(1), "", *DESIGN]])), "--period", "01.2024")
            waited = time.monotonic() - started
            # Reading meanwhile waits for nothing.
            self.assertEqual(len(records(register.run("firms")[1])), 2)
        finally:
            other.rollback()
            other.close()
        self.assertEqual((status, output), (2, b""))
        self.assert_message(error, f"журнал расчетов «{register.file}» занят другой программой дольше 1 с",
                            "повторите позже")
        self.assertGreaterEqual(waited, 1)


if __name__ == "__main__":
    unittest.main()
