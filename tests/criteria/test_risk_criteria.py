"""The tax service's criteria 1, 3, 5, 7 and 11 as kalventa-batch --criteria
writes them, against an independent model: the whole computation of each
firm redone in exact rational arithmetic rounded as the x87 extended format
rounds (64-bit significand, ties to even), each stored quantity rounded to a
double, and the criteria worked out of those doubles from their
definitions. The firms are chosen to sit at and around each threshold
(89 %, 83 %, 10 % of the sector's profitability, the sector's burden and
wage), with and without paid taxes, and where a criterion has no data.
"""

import csv
import io
import os
import random
import subprocess
import tempfile
import unittest
from fractions import Fraction

from x87_model import Extended as X, double, extended as ext

BATCH = os.environ.get("KALVENTA_BATCH", "kalventa-batch")

INPUTS = ["S", "pz", "n", "w", "K", "y3", "y4"]
RATES = [f"ст.{number}" for number in range(1, 14)]
RATES_2025 = ["16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2.2", "0", "25"]
PAID = ["Уплачено НДС", "Уплачено налог на прибыль", "Уплачено налог на имущество", "Уплачено НДФЛ",
        "Уплачено страховые взносы", "Уплачено прочие налоги"]
CRITERIA = [1, 3, 5, 7, 11]


def number(text):
    """A number text as the program reads it: its digits gathered into a
    whole number, divided by the power of ten its point calls for in
    extended precision, stored as a double. A decimal comma or digit groups
    as a table may hold them are taken out first."""
    text = text.replace("\u00a0", "").replace(" ", "").replace(",", ".")
    negative = text.startswith("-")
    text = text.lstrip("+-")
    whole, _, fraction = text.partition(".")
    digits = int((whole + fraction) or "0")
    value = double(ext(Fraction(digits) / Fraction(10) ** len(fraction)))
    return -value if negative else value


def c(value):
    return X(value)


def computation(inputs, rates):
    """The 27 quantities, each stored as a double; None when S is 0 (the
    computation stops at position 26)."""
    S, pz, n, w, K, y3, y4 = (c(number(t)) for t in inputs)
    r = [c(number(t)) for t in rates]
    hundred, twelve = c(100), c(12)
    p = {}

    def store(position, value):
        p[position] = c(double(value.value))
        return p[position]

    store(1, S)
    x1 = store(2, S * r[0] / hundred)
    p_z = store(3, S * pz / hundred)
    x2 = store(4, p_z * r[0] / hundred)
    store(5, x1 - x2)
    y = store(6, S - x1)
    x3 = store(7, y * r[1] / hundred)
    x4 = store(8, y * r[2] / hundred)
    f = store(9, n * w)
    x5 = store(10, f * r[3] / hundred)
    x6 = store(11, f * r[4] / hundred)
    x7 = store(12, f * r[5] / hundred)
    x8 = store(13, f * r[6] / hundred)
    x9 = store(14, f * r[7] / hundred)
    x13 = store(15, f * r[8] / hundred)
    y2 = store(16, r[9] * K / hundred / twelve)
    store(17, y3)
    x10 = store(18, K * r[10] / hundred / twelve)
    store(19, y4)
    x11 = store(20, y4 * r[11] / hundred)
    z = store(21, p_z - x2 + f + x5 + x6 + x7 + x8 + y2 + y3 + y4 + x3)
    V = store(22, y - z - x4 - x9 - x10 - x11)
    x12 = store(23, V * r[12] / hundred)
    store(24, V - x12)
    store(25, x12 + x11 + x10 + x13 + x9 + x8 + x7 + x6 + x5 + x4 + x3 + x2 + x1)
    if S.value == 0:
        return None
    return {k: v.value for k, v in p.items()}


def share(part, whole):
    if whole == 0:
        return None
    return double((X(part) / X(whole) * c(100)).value)


def model(firm, reference):
    """The answers ("да", "нет", "" for no data) of criteria 1, 3, 5, 7, 11
    and the actual burden, for a firm's texts and its sector's figures."""
    p = computation(firm["inputs"], firm["rates"])
    answers = {k: "" for k in CRITERIA}
    actual = None
    sector = {key: (number(text) if text else None) for key, text in (reference or {}).items()}
    wage = number(firm["inputs"][3])
    if p is not None:
        profit_tax = p[23] if p[23] > 0 else Fraction(0)
        taxes = X(p[5])
        for k in (7, 8, 14, 15, 18, 20):
            taxes = taxes + X(p[k])
        taxes = taxes + X(profit_tax)
        comparable = share(taxes.value, p[6])
        paid = firm.get("paid")
        if paid and any(paid):
            total = c(0)
            for k, text in enumerate(paid):
                if k != 4:
                    total = total + c(number(text) if text else 0)
            actual = share(total.value, p[6])
        burden = actual if actual is not None else comparable
        if burden is not None and sector.get("burden") is not None:
            answers[1] = "да" if burden < sector["burden"] else "нет"
        deductions = share(p[4], p[2])
        if deductions is not None:
            answers[3] = "да" if deductions >= 89 else "нет"
        expenses = share(p[21], p[6])
        inn = firm["inn"]
        if len(inn) == 12 and inn.isdigit() and expenses is not None:
            answers[7] = "да" if expenses >= 83 else "нет"
        profitability = share(p[22], p[21])
        if profitability is not None and sector.get("profitability") is not None:
            gap = X(sector["profitability"]) - X(profitability)
            bound = X(abs(sector["profitability"])) * c(10) / c(100)
            answers[11] = "да" if gap.value >= bound.value else "нет"
    # An organisation is no entrepreneur, whatever its figures.
    if len(firm["inn"]) == 10 and firm["inn"].isdigit():
        answers[7] = "нет"
    if sector.get("wage") is not None:
        answers[5] = "да" if wage < sector["wage"] else "нет"
    return answers, actual


def texts(**changes):
    inputs = {"S": "1000000", "pz": "80", "n": "8", "w": "30000", "K": "200000", "y3": "10000", "y4": "8000"}
    inputs.update(changes)
    return [inputs[name] for name in INPUTS]


def digit_text(value, places):
    return f"{value:.{places}f}"


class FirmBuilder:
    """Firms, each with its own code of activity and its own row of
    references, so that each sits where the test wants it."""

    def __init__(self):
        self.firms = []
        self.references = []
        self.serial = 0

    def code(self):
        self.serial += 1
        return f"46.{10 + self.serial // 90}.{10 + self.serial % 90}"

    def add(self, name, inputs, inn="7707083893", period="03.2025", paid=None, reference=None, region="",
            rates=RATES_2025):
        code = self.code()
        firm = {"name": name, "inn": inn, "period": period, "code": code, "region": region, "inputs": inputs,
                "rates": rates, "paid": paid}
        if reference is not None:
            row = {"burden": reference.get("burden", "3"), "profitability": reference.get("profitability", ""),
                   "wage": reference.get("wage", "")}
            self.references.append(("2025", code, region, row))
            firm["reference"] = row
        self.firms.append(firm)
        return firm


def build_firms():
    builder = FirmBuilder()
    rng = random.Random(2025)
    # Criterion 3: the deductions' share sits on 89 % when pz is 89; around it.
    for pz in ["88.9999", "89", "89.0001", "88.99", "89.01", "95", "10"]:
        builder.add(f"вычеты {pz}", texts(pz=pz), reference={})
    for _ in range(60):
        builder.add("вычеты случайные", texts(pz=digit_text(rng.uniform(88.99, 89.01), 6),
                                              S=digit_text(rng.uniform(1e5, 1e8), 2)), reference={})
    # Criterion 7: an entrepreneur's expenses around 83 % of his income; an
    # organisation never meets it, a number that is neither has no data.
    for _ in range(120):
        pz = digit_text(rng.uniform(60, 75), 5)
        builder.add("расходы ИП", texts(pz=pz, S=digit_text(rng.uniform(5e5, 5e6), 2)), inn="500100732259",
                    reference={})
    builder.add("расходы организации", texts(pz="95"), inn="7707083893", reference={})
    builder.add("ИНН не указан", texts(), inn="", reference={})
    builder.add("ИНН из 11 цифр", texts(), inn="77070838931", reference={})
    # Criteria 1 and 11 against the firm's own figures, at and around the
    # bounds; criterion 5 at the sector's wage and around it.
    for k in range(40):
        inputs = texts(pz=digit_text(rng.uniform(50, 90), 3), S=digit_text(rng.uniform(1e5, 1e7), 2),
                       w=str(rng.randint(20000, 90000)))
        firm = builder.add(f"отрасль {k}", inputs, reference={})
        p = computation(firm["inputs"], firm["rates"])
        profitability = share(p[22], p[21])
        profit_tax = p[23] if p[23] > 0 else Fraction(0)
        taxes = X(p[5])
        for position in (7, 8, 14, 15, 18, 20):
            taxes = taxes + X(p[position])
        comparable = share((taxes + X(profit_tax)).value, p[6])
        step = [Fraction(-1, 10000), 0, Fraction(1, 10000)][k % 3]
        sector_profitability = Fraction(profitability) / Fraction(9, 10) + step
        firm["reference"]["profitability"] = digit_text(float(sector_profitability), 4)
        firm["reference"]["burden"] = digit_text(float(Fraction(comparable) + step), 4)
        firm["reference"]["wage"] = str(int(number(inputs[3])) + [-1, 0, 1][k % 3])
    # Exactly on the bounds: with every rate at 0 the shares come out whole.
    # An entrepreneur's expenses of 830 000 on an income of 1 000 000 are
    # 83 %; a profitability of 27 % against the sector's 30 % is below it by
    # exactly 10 % of it.
    zero = ["0"] * 13
    builder.add("расходы ровно 83 %", texts(S="1000000", pz="80", n="1", w="10000", K="0", y3="10000", y4="10000"),
                inn="500100732259", reference={}, rates=zero)
    builder.add("расходы чуть меньше 83 %", texts(S="1000000", pz="80", n="1", w="10000", K="0", y3="10000",
                                                 y4="9999.99"), inn="500100732259", reference={}, rates=zero)
    builder.add("рентабельность ровно на 10 % ниже", texts(S="1270000", pz="0", n="100", w="10000", K="0", y3="0",
                                                          y4="0"), reference={"profitability": "30"}, rates=zero)
    builder.add("рентабельность чуть выше", texts(S="1270000.01", pz="0", n="100", w="10000", K="0", y3="0", y4="0"),
                reference={"profitability": "30"}, rates=zero)
    # Paid taxes: the actual burden decides criterion 1.
    for k in range(20):
        paid = [digit_text(rng.uniform(0, 40000), 2), digit_text(rng.uniform(0, 30000), 2), "",
                digit_text(rng.uniform(0, 5000), 2), digit_text(rng.uniform(0, 9000), 2), ""]
        builder.add(f"уплачено {k}", texts(), paid=paid,
                    reference={"burden": digit_text(rng.uniform(2, 12), 2), "profitability": "10", "wage": "25000"})
    # No data: no row of references for the year, no period, a revenue of 0.
    builder.add("нет строки", texts(), period="03.2019")
    builder.add("нет периода", texts(), period="", reference={"burden": "3"})
    builder.add("год без месяца", texts(), period="2025", reference={"burden": "3"})
    builder.add("выручка 0", texts(S="0"), reference={"burden": "3", "profitability": "5", "wage": "50000"})
    builder.add("регион", texts(), region="77", reference={"burden": "9", "profitability": "1", "wage": "35000"})
    return builder


def table_bytes(firms, header_paid=True):
    out = io.StringIO()
    writer = csv.writer(out, delimiter=";", lineterminator="\r\n")
    writer.writerow(["Фирма", "ИНН", "Период", "Код ОКВЭД", "Регион"] + INPUTS + RATES + (PAID if header_paid else []))
    for firm in firms:
        writer.writerow([firm["name"], firm["inn"], firm["period"], firm["code"], firm["region"]] + firm["inputs"]
                        + firm["rates"] + (firm["paid"] or [""] * 6))
    return out.getvalue().encode()


def references_bytes(rows):
    out = io.StringIO()
    writer = csv.writer(out, delimiter=";", lineterminator="\r\n")
    writer.writerow(["Год", "Код ОКВЭД", "Регион", "Налоговая нагрузка, %", "Рентабельность проданных товаров, %",
                     "Рентабельность активов, %", "Средняя зарплата, руб."])
    for year, code, region, row in rows:
        writer.writerow([year, code, region, row["burden"], row["profitability"], "", row["wage"]])
    return out.getvalue().encode()


class RiskCriteriaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.builder = build_firms()
        cls.folder = tempfile.TemporaryDirectory()
        table = os.path.join(cls.folder.name, "firms.csv")
        references = os.path.join(cls.folder.name, "refs.csv")
        with open(table, "wb") as file:
            file.write(table_bytes(cls.builder.firms))
        with open(references, "wb") as file:
            file.write(references_bytes(cls.builder.references))
        run = subprocess.run([BATCH, "--references", references, table], capture_output=True, timeout=120)
        cls.status, cls.errors = run.returncode, run.stderr.decode()
        cls.rows = list(csv.reader(io.StringIO(run.stdout.decode()), delimiter=";"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def column(self, name):
        return self.rows[0].index(name)

    def test_every_firm_agrees_with_the_model(self):
        self.assertEqual(self.status, 1, self.errors)  # the firm of revenue 0 stops
        self.assertEqual(len(self.rows), len(self.builder.firms) + 1)
        columns = {k: self.column(f"Критерий {k}") for k in CRITERIA}
        count_column = self.column("Критериев")
        actual_column = self.column("Фактическая налоговая нагрузка, %")
        for firm, row in zip(self.builder.firms, self.rows[1:]):
            with self.subTest(firm=firm["name"], code=firm["code"]):
                # The row of references counts for a firm of its year.
                reference = firm.get("reference") if firm["period"].endswith(".2025") else None
                answers, actual = model(firm, reference)
                self.assertEqual({k: row[columns[k]] for k in CRITERIA}, answers)
                self.assertEqual(row[count_column], str(sum(a == "да" for a in answers.values())))
                if actual is None:
                    self.assertEqual(row[actual_column], "")
                else:
                    self.assertAlmostEqual(float(row[actual_column]), float(actual), delta=0.0051)

    def test_bounds_hit_exactly(self):
        answers = {row[0]: (row[self.column("Критерий 7")], row[self.column("Критерий 11")]) for row in self.rows[1:]}
        self.assertEqual(answers["расходы ровно 83 %"][0], "да")
        self.assertEqual(answers["расходы чуть меньше 83 %"][0], "нет")
        self.assertEqual(answers["рентабельность ровно на 10 % ниже"][1], "да")
        self.assertEqual(answers["рентабельность чуть выше"][1], "нет")

    def test_thresholds_are_met_on_both_sides(self):
        """The table reaches each answer of each criterion, so that a bound
        moved by a hair (">" for ">=") changes some row."""
        for k in CRITERIA:
            column = self.column(f"Критерий {k}")
            self.assertEqual({row[column] for row in self.rows[1:]}, {"да", "нет", ""}, k)

    def test_the_row_of_references_is_named(self):
        reference = self.column("Строка показателей отрасли")
        by_name = {row[0]: row[reference] for row in self.rows[1:]}
        self.assertTrue(by_name["нет строки"].startswith("нет строки показателей отрасли для "))
        self.assertTrue(by_name["нет строки"].endswith(", регион 77, 2019"))
        self.assertEqual(by_name["нет периода"], "период не указан: год показателей отрасли не известен")
        self.assertEqual(by_name["год без месяца"], "период «2025» не в виде ММ.ГГГГ: год показателей отрасли не известен")
        self.assertTrue(by_name["регион"].endswith(", регион 77, 2025"))


if __name__ == "__main__":
    unittest.main()
