"""The figures beside the results (comparable tax burden, insurance
contributions burden, where the revenue without VAT goes, the flags) against
an independent model: exact rational arithmetic in which every operation is
rounded as the x87 extended format rounds (64-bit significand, to nearest,
ties to even) and each figure is rounded to a double at the end.

The program's results for a table of firms come from indicators_probe (the
program's own computation); the model works the figures out of those 27
doubles, from their definitions, and must agree bit for bit.
"""

import math
import os
import random
import subprocess
import unittest

from x87_model import Extended

PROBE = os.environ.get("KALVENTA_INDICATORS_PROBE", "indicators_probe")

DESIGN_INPUTS = ["1000000", "80", "8", "3000", "200000", "10000", "8000"]
DESIGN_RATES = ["16.67", "2.5", "1.5", "29", "3.6", "5.4", "1.5", "1", "12", "10", "2", "5", "35"]
INPUT_INDEX = {name: i for i, name in enumerate(["S", "pz", "n", "w", "K", "y3", "y4"])}


def firm(sector=("12.5", "65000"), **changes):
    """The design firm's twenty texts with some changed (S=..., st1=...)."""
    inputs, rates = list(DESIGN_INPUTS), list(DESIGN_RATES)
    for name, text in changes.items():
        if name.startswith("st"):
            rates[int(name[2:]) - 1] = text
        else:
            inputs[INPUT_INDEX[name]] = text
    return inputs + rates + list(sector)


FIRMS = {
    "design firm": firm(),
    "a loss": firm(S="100000"),
    "a VAT refund": firm(pz="120"),
    "revenue without VAT 0": firm(st1="100"),
    "revenue without VAT below 0": firm(st1="150"),
    "revenue 0 stops the computation": firm(S="0"),
    "uneven figures": firm(S="1234567.89", pz="73.3", n="17", w="45678.9", K="9876543.21", y3="12345.6",
                           y4="777.77", st1="20", st4="22", st9="13", st13="20"),
    "small firm, profit tax 0": firm(S="12345", pz="1", n="1", w="100", K="1", y3="1", y4="1", st13="0"),
    "wage above the sector": firm(w="70000", sector=("3", "65000")),
    "shares beyond a double": firm(S="1", st1="99.99999999999999", n="100", w="1e298"),
    "tiny revenue": firm(S="1e-300", pz="0.1"),
}

# Firms of awkward figures, the same at every run: enough of them that the
# rounding of some extended step shows in the last bit of a figure, so that
# a model of doubles, or of a wider precision than the x87's, disagrees.
RANDOM = random.Random(19)
for number in range(1500):
    FIRMS[f"awkward firm {number}"] = firm(
        S=f"{RANDOM.uniform(1e4, 1e9):.2f}", pz=f"{RANDOM.uniform(1, 99):.4f}", n=str(RANDOM.randint(1, 500)),
        w=f"{RANDOM.uniform(1e3, 3e5):.2f}", K=f"{RANDOM.uniform(0, 1e9):.2f}", y3=f"{RANDOM.uniform(0, 1e6):.2f}",
        y4=f"{RANDOM.uniform(0, 1e6):.2f}", st1=f"{RANDOM.uniform(0, 30):.3f}", st13=f"{RANDOM.uniform(0, 40):.3f}",
        sector=(f"{RANDOM.uniform(0, 40):.2f}", f"{RANDOM.uniform(1e4, 2e5):.2f}"))

def model(results, w_text, sector):
    """The figures from the 27 results (position k at index k - 1), their
    definitions evaluated left to right in extended precision."""
    p = {k: Extended(results[k - 1]) for k in range(1, 28)}
    profit_tax_paid = p[23] if p[23].value > 0 else Extended(0)
    figures = {}
    revenue = p[6]
    if revenue.value == 0:
        figures["gap"] = "no_revenue_without_vat"
    else:
        taxes = p[5] + p[7] + p[8] + p[14] + p[15] + p[18] + p[20] + profit_tax_paid
        contributions = p[10] + p[11] + p[12] + p[13]
        comparable = (taxes / revenue * 100).stored()
        contributions_burden = (contributions / revenue * 100).stored()
        if math.isinf(comparable) or math.isinf(contributions_burden):
            figures["gap"] = "out_of_range"
        else:
            figures.update(gap="none", comparable=comparable, contributions=contributions_burden)
    costs = p[3] - p[4] + p[9] - p[15] + p[16] + p[17] + p[19]
    taxes_paid = p[7] + p[8] + p[14] + p[15] + p[18] + p[20] + profit_tax_paid
    contributions_paid = p[10] + p[11] + p[12] + p[13]
    net_result = p[22] - profit_tax_paid
    figures["split"] = [part.stored() for part in (costs, taxes_paid, contributions_paid, net_result)]
    if revenue.value != 0:
        figures["shares"] = [(Extended(part) / revenue * 100).stored() for part in figures["split"]]
    figures["loss"] = results[21] < 0
    figures["wage below"] = float(w_text) < float(sector[1])
    if figures["gap"] == "none":
        figures["burden below"] = figures["comparable"] < float(sector[0])
    return figures


def probe(lines):
    output = subprocess.run([PROBE], input="".join("\t".join(line) + "\n" for line in lines),
                            capture_output=True, text=True, check=True, timeout=60).stdout
    parsed = []
    for line in output.splitlines():
        tokens = line.split()
        delivered = int(tokens[0])
        numbers = [float.fromhex(t) for t in tokens[1:28]]
        flag = {"1": True, "0": False, "-": None}
        parsed.append({
            "delivered": delivered,
            "results": numbers,
            "gap": tokens[28],
            "comparable": float.fromhex(tokens[29]),
            "contributions": float.fromhex(tokens[30]),
            "split available": tokens[31] == "1",
            "split": [float.fromhex(t) for t in tokens[32:36]],
            "shares": [float.fromhex(t) for t in tokens[36:40]],
            "burden below": flag[tokens[40]],
            "wage below": flag[tokens[41]],
            "loss": flag[tokens[42]],
        })
    return parsed


def same(a, b):
    """Bit for bit, NaN included."""
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


class IndicatorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names = list(FIRMS)
        cls.figures = dict(zip(cls.names, probe([FIRMS[name] for name in cls.names])))

    def test_every_firm_agrees_with_the_model(self):
        for name in self.names:
            with self.subTest(firm=name):
                got = self.figures[name]
                texts = FIRMS[name]
                if got["delivered"] < 27:
                    self.assertEqual(got["gap"], "stopped")
                    self.assertFalse(got["split available"])
                    self.assertIsNone(got["burden below"])
                    continue
                expected = model(got["results"], texts[INPUT_INDEX["w"]], texts[20:22])
                self.assertEqual(got["gap"], expected["gap"])
                if expected["gap"] == "none":
                    self.assertTrue(same(got["comparable"], expected["comparable"]),
                                    (got["comparable"].hex(), expected["comparable"].hex()))
                    self.assertTrue(same(got["contributions"], expected["contributions"]))
                    self.assertEqual(got["burden below"], expected["burden below"])
                else:
                    self.assertIsNone(got["burden below"])
                self.assertTrue(got["split available"])
                for part, (a, b) in enumerate(zip(got["split"], expected["split"])):
                    self.assertTrue(same(a, b), (part, a.hex(), b.hex()))
                if "shares" in expected:
                    for part, (a, b) in enumerate(zip(got["shares"], expected["shares"])):
                        self.assertTrue(same(a, b), (part, a.hex(), b.hex()))
                self.assertEqual(got["loss"], expected["loss"])
                self.assertEqual(got["wage below"], expected["wage below"])

    def test_the_cases_that_matter_are_in_the_table(self):
        figures = self.figures
        self.assertEqual(figures["revenue 0 stops the computation"]["delivered"], 25)
        self.assertEqual(figures["revenue without VAT 0"]["gap"], "no_revenue_without_vat")
        self.assertEqual(figures["shares beyond a double"]["gap"], "out_of_range")
        loss = figures["a loss"]
        self.assertTrue(loss["loss"])
        self.assertLess(loss["results"][22], 0)  # the negative profit tax
        refund = figures["a VAT refund"]
        self.assertLess(refund["results"][4], 0)  # VAT payable below 0
        # A loss pays no profit tax: the comparable burden leaves it out.
        self.assertEqual(loss["split"][3], loss["results"][21])

    def test_design_firm_in_round_figures(self):
        design = self.figures["design firm"]
        self.assertEqual(round(design["comparable"], 2), 11.79)
        self.assertEqual(round(design["contributions"], 2), 1.14)
        self.assertEqual(design["burden below"], True)


if __name__ == "__main__":
    unittest.main()
