"""The criteria over a firm's periods (criteria/period_criteria.h) against
the independent model of criteria_model.py, on firms an inspector meets
(each with the answer it must give) and on many generated firms: gaps,
incomplete years, several entries of one month, results the computation
did not deliver, texts that are no amounts, exact ties.

KALVENTA_CRITERIA_PROBE names criteria_probe, which prints what the program
makes of each firm.
"""

import os
import random
import subprocess
import unittest

import criteria_model as model

PROBE = os.environ.get("KALVENTA_CRITERIA_PROBE", "criteria_probe")


def month(year, number, charged="", deductions="", revenue="", expenses="", result=""):
    return (year, number, charged, deductions, revenue, expenses, result)


def year_of(year, months=range(1, 13), **figures):
    return [month(year, number, **figures) for number in months]


def probe(firms):
    """What the program makes of each firm: a dict per firm."""
    lines = []
    for entries in firms:
        lines.append("|".join("\t".join(str(field) for field in entry) for entry in entries))
    result = subprocess.run([PROBE], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True,
                            timeout=120)
    found = []
    for line in result.stdout.splitlines():
        losses, share, growth, *figures = line.split("\t")
        words = losses.split()
        years = [(int(words[k]), int(words[k + 1]), int(words[k + 2])) for k in range(3, len(words), 3)]
        assert len(years) == int(words[2]), line
        share_words = share.split()
        growth_words = growth.split()
        count = int(growth_words[3])
        found.append({
            "losses": (words[0], int(words[1]), years),
            "share": (share_words[0], *(int(word) for word in share_words[1:8]), share_words[8]),
            "growth": (growth_words[0], int(growth_words[1]), int(growth_words[2]),
                       [int(word) for word in growth_words[4:4 + count]],
                       *(int(word) for word in growth_words[4 + count:8 + count]), *growth_words[8 + count:]),
            "figures": figures,
        })
    assert len(found) == len(firms), result.stdout
    return found


def modelled(entries):
    return {"losses": model.loss_years(entries), "share": model.deduction_share(entries),
            "growth": model.expense_growth(entries)}


# Firms an inspector meets, and the answers of criteria 2, 3 and 4.
FULL_LOSS = dict(result="-1000.00")
PROFIT = dict(result="500.00")
SCENARIOS = {
    "losses in two full years": (year_of(2022, **FULL_LOSS) + year_of(2023, **FULL_LOSS), "yes", None, None),
    "a loss year and a profit year": (year_of(2022, **FULL_LOSS) + year_of(2023, **PROFIT), "no", None, None),
    "losses in one year only": (year_of(2023, **FULL_LOSS), "no_data", None, None),
    "no financial result anywhere": (year_of(2022) + year_of(2023), "no_data", None, None),
    "losses in two incomplete years": (year_of(2022, range(10, 13), **FULL_LOSS)
                                       + year_of(2023, range(1, 4), **FULL_LOSS), "yes", None, None),
    "a year that breaks even is no loss": (
        year_of(2022, **FULL_LOSS) + [month(2023, 1, result="-250.50"), month(2023, 2, result="250.50")],
        "no", None, None),
    "losses of a year outweighed by a month": (
        year_of(2022, **FULL_LOSS) + year_of(2023, range(1, 12), **FULL_LOSS) + [month(2023, 12, result="11000.01")],
        "no", None, None),
    "deductions exactly 89 % of the VAT charged": (
        year_of(2024, charged="1000.00", deductions="890.00"), None, "yes", None),
    "deductions a kopeck below 89 %": (
        year_of(2024, range(1, 12), charged="1000.00", deductions="890.00")
        + [month(2024, 12, charged="1000.00", deductions="889.99")], None, "no", None),
    "VAT charged nil": (year_of(2024, charged="0.00", deductions="0.00"), None, "no_data", None),
    "twelve months across the new year, older months left out": (
        year_of(2022, charged="1000.00", deductions="10.00")
        + year_of(2023, range(4, 13), charged="1000.00", deductions="950.00")
        + year_of(2024, range(1, 4), charged="1000.00", deductions="950.00"), None, "yes", None),
    "no month with both VAT figures": (year_of(2024, charged="1000.00"), None, "no_data", None),
    "expenses grow faster than the revenue": (
        year_of(2023, revenue="1000.00", expenses="800.00") + year_of(2024, revenue="1100.00", expenses="960.00"),
        None, None, "yes"),
    "expenses grow as fast as the revenue": (
        year_of(2023, revenue="1000.00", expenses="800.00") + year_of(2024, revenue="1100.00", expenses="880.00"),
        None, None, "no"),
    # Against the whole of the year before, three months' expenses would
    # seem to grow faster (2100 of 3000 against revenue 3000 of 12000).
    "the same months only: a full year against three months": (
        year_of(2023, range(1, 4), revenue="1000.00", expenses="800.00")
        + year_of(2023, range(4, 13), revenue="1000.00", expenses="100.00")
        + year_of(2024, range(1, 4), revenue="1000.00", expenses="700.00"), None, None, "no"),
    "no year before the latest": (year_of(2022, revenue="1000.00", expenses="800.00")
                                  + year_of(2024, revenue="1000.00", expenses="900.00"), None, None, "no_data"),
    "no month in common": (year_of(2023, range(1, 7), revenue="1000.00", expenses="800.00")
                           + year_of(2024, range(7, 13), revenue="1000.00", expenses="900.00"), None, None, "no_data"),
    "revenue of the year before nil": (year_of(2023, revenue="0.00", expenses="800.00")
                                       + year_of(2024, revenue="1000.00", expenses="900.00"), None, None, "no_data"),
    "a firm without months": ([], "no_data", "no_data", "no_data"),
    "two subdivisions of one month are added up": (
        [month(2023, 1, result="-300.00"), month(2023, 1, result="200.00"),
         month(2024, 1, result="-300.00"), month(2024, 1, result="400.00")], "no", None, None),
    "results that are no amounts count as missing": (
        [month(2023, 1, result="1.3E+0036"), month(2023, 2, result="-5.00"), month(2024, 1, result="NAN"),
         month(2024, 2, result="  -7.50"), month(2024, 3, result="-1.234")], "yes", None, None),
}


class PeriodCriteriaTest(unittest.TestCase):
    def test_scenarios_answer_as_an_inspector_expects(self):
        names = list(SCENARIOS)
        found = probe([SCENARIOS[name][0] for name in names])
        for name, program in zip(names, found):
            entries, losses, share, growth = SCENARIOS[name]
            with self.subTest(name):
                for key, expected in (("losses", losses), ("share", share), ("growth", growth)):
                    if expected is not None:
                        self.assertEqual(program[key][0], expected, key)
                self.assertEqual(program["losses"], modelled(entries)["losses"])
                self.assertEqual(program["share"], modelled(entries)["share"])
                self.assertEqual(program["growth"], modelled(entries)["growth"])

    def test_figures_say_what_the_answer_rests_on(self):
        cases = {
            "losses in two incomplete years": (0, ["2022 г. — -3000.00 за 3 мес. (неполный год)",
                                                   "2023 г. — -3000.00 за 3 мес. (неполный год)",
                                                   "убыточных лет: 2"]),
            "losses in one year only": (0, ["только за один календарный год", "нужны хотя бы два"]),
            "deductions exactly 89 % of the VAT charged": (1, ["01.2024–12.2024, 12 мес.", "89.00 %"]),
            "twelve months across the new year, older months left out": (1, ["04.2023–03.2024, 12 мес.",
                                                                             "95.00 %"]),
            "VAT charged nil": (1, ["не больше нуля"]),
            "expenses grow faster than the revenue": (2, ["2024 г. к 2023 г. за 12 мес. (01–12)", "рост 120.00 %",
                                                          "рост 110.00 %"]),
            "the same months only: a full year against three months": (2, ["за 3 мес. (01–03)",
                                                                           "рост 87.50 %", "рост 100.00 %"]),
            "no year before the latest": (2, ["нет ни одного месяца 2023 г."]),
            "revenue of the year before nil": (2, ["не больше нуля: темп роста не определен"]),
        }
        names = list(cases)
        found = probe([SCENARIOS[name][0] for name in names])
        for name, program in zip(names, found):
            which, pieces = cases[name]
            with self.subTest(name):
                for piece in pieces:
                    self.assertIn(piece, program["figures"][which])

    def test_generated_firms_agree_with_the_model(self):
        generator = random.Random(2024)
        firms = [generated_firm(generator) for _ in range(3000)]
        found = probe(firms)
        answers = {key: set() for key in ("losses", "share", "growth")}
        for number, (entries, program) in enumerate(zip(firms, found)):
            expected = modelled(entries)
            for key in answers:
                self.assertEqual(program[key], expected[key], f"firm {number}, {key}: {entries}")
                answers[key].add(program[key][0])
        # The firms reach every answer of every criterion.
        for key, seen in answers.items():
            self.assertEqual(seen, {"yes", "no", "no_data"}, key)


def generated_firm(generator):
    """A firm's months over a few years: gaps, incomplete years, repeated
    months, figures missing or not amounts, ties made on purpose."""
    entries = []
    first = generator.randint(2019, 2023)
    last = generator.randint(first, 2024)
    presence = generator.random()
    base = [generator.choice([100, 1000, 12345, 999999]) for _ in range(5)]
    for year in range(first, last + 1):
        for number in range(1, 13):
            if generator.random() > presence:
                continue
            for _ in range(2 if generator.random() < 0.05 else 1):
                entries.append(month(year, number, *(figure_text(generator, base[k]) for k in range(5))))
    generator.shuffle(entries)
    return entries


def figure_text(generator, base):
    roll = generator.random()
    if roll < 0.06:
        return ""
    if roll < 0.08:
        return generator.choice(["1.3E+0036", "NAN", "-INF", "12.345", "abc", "1e5", "99999999999999999.00"])
    if roll < 0.4:
        # A round figure: sums of such figures tie more often.
        return f"{generator.choice([-1, 1, 1, 1]) * base * generator.randint(0, 3)}.00"
    kopecks = generator.randint(-base * 100, base * 300)
    sign = "-" if kopecks < 0 else ""
    text = f"{sign}{abs(kopecks) // 100}.{abs(kopecks) % 100:02d}"
    return " " * generator.randint(0, 2) + text


if __name__ == "__main__":
    unittest.main()
