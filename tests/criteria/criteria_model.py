"""An independent model of the criteria over a firm's periods, in exact
rational arithmetic (Python fractions), written from the tax service's
criteria as the register reads them:

  2  a calendar year's financial result (position 22) is the sum over its
     months that have one; met when two or more years end below zero; with
     fewer than two such years, no data;
  3  over the twelve months ending with the latest month, the VAT deductions
     (position 4) against the VAT charged (position 2), counting the months
     that have both; met at 89 % or more; no data without such a month or
     when the VAT charged is not above zero;
  4  the latest calendar year against the year before over the months that
     have both the expenses (21) and the revenue without VAT (6) in both
     years; met when the expenses grow faster; no data without the year
     before, without a month in common, or when last year's expenses or
     revenue are not above zero.

Several entries of one month are added up. A result's text counts when it is
an amount as the output tables write it (a sign, digits, at most two
decimals, leading spaces) of at most 10^15 roubles.

Every amount is a Fraction of roubles; the model's answers and figures are
compared with the program's, amounts in kopecks.
"""

import re
from fractions import Fraction

AMOUNT = re.compile(r" *([+-]?)([0-9]+)(?:\.([0-9]{0,2}))?")
LARGEST = Fraction(10) ** 15
INT64 = 2 ** 63
THRESHOLD = 89

CHARGED, DEDUCTIONS, REVENUE, EXPENSES, RESULT = range(5)


def amount(text):
    match = AMOUNT.fullmatch(text)
    if not match:
        return None
    sign, whole, decimals = match.groups()
    value = Fraction(int(whole)) + (Fraction(int(decimals), 10 ** len(decimals)) if decimals else 0)
    if value > LARGEST:
        return None
    return -value if sign == "-" else value


def kopecks(value):
    scaled = value * 100
    assert scaled.denominator == 1
    return int(scaled)


def fits(value):
    return -INT64 <= kopecks(value) < INT64


def months_of(entries):
    """{(year, month): [sum or None for each of the five figures]}."""
    months = {}
    for year, month, *texts in entries:
        if not 1 <= month <= 12 or year < 1:
            continue
        sums = months.setdefault((year, month), [None] * 5)
        for k, text in enumerate(texts):
            value = amount(text)
            if value is not None:
                sums[k] = value if sums[k] is None else sums[k] + value
    return months


def percent(numerator, denominator):
    """numerator / denominator × 100 to two decimals, half away from zero."""
    exact = Fraction(numerator) / Fraction(denominator) * 100
    hundredths = int(abs(exact) * 100 + Fraction(1, 2))
    sign = "-" if exact < 0 and hundredths != 0 else ""
    return f"{sign}{hundredths // 100}.{hundredths % 100:02d}"


def loss_years(entries):
    """(answer, loss years, [(year, months, kopecks)])"""
    years = {}
    for (year, _), sums in sorted(months_of(entries).items()):
        if sums[RESULT] is not None:
            total, count = years.get(year, (Fraction(0), 0))
            years[year] = (total + sums[RESULT], count + 1)
    if any(not fits(total) for total, _ in years.values()):
        return "no_data", 0, []
    listed = [(year, count, kopecks(total)) for year, (total, count) in sorted(years.items())]
    losses = sum(1 for _, _, total in listed if total < 0)
    if len(listed) < 2:
        return "no_data", losses, listed
    return ("yes" if losses >= 2 else "no"), losses, listed


def deduction_share(entries):
    """(answer, first year, first month, last year, last month, months, deductions, charged, share)"""
    months = months_of(entries)
    if not months:
        return "no_data", 0, 0, 0, 0, 0, 0, 0, "-"
    last_year, last_month = max(months)
    first = last_year * 12 + last_month - 1 - 11
    first_year, first_month = first // 12, first % 12 + 1
    counted, deductions, charged = 0, Fraction(0), Fraction(0)
    for (year, month), sums in months.items():
        if year * 12 + month - 1 < first:
            continue
        if sums[CHARGED] is None or sums[DEDUCTIONS] is None:
            continue
        counted += 1
        deductions += sums[DEDUCTIONS]
        charged += sums[CHARGED]
    window = (first_year, first_month, last_year, last_month)
    if counted == 0 or not fits(charged) or not fits(deductions):
        return ("no_data", *window, counted, 0, 0, "-")
    figures = ("no_data", *window, counted, kopecks(deductions), kopecks(charged))
    if charged <= 0:
        return (*figures, "-")
    answer = "yes" if deductions * 100 >= charged * THRESHOLD else "no"
    return (answer, *figures[1:], percent(deductions, charged))


def expense_growth(entries):
    """(answer, year, previous year, [months], expenses, previous expenses,
    revenue, previous revenue, expense growth, revenue growth)"""
    months = months_of(entries)
    if not months:
        return "no_data", 0, 0, [], 0, 0, 0, 0, "-", "-"
    year = max(months)[0]
    previous = year - 1
    compared = []
    sums = [Fraction(0)] * 4  # expenses, previous expenses, revenue, previous revenue
    for month in range(1, 13):
        now, before = months.get((year, month)), months.get((previous, month))
        if now is None or before is None:
            continue
        if None in (now[EXPENSES], now[REVENUE], before[EXPENSES], before[REVENUE]):
            continue
        compared.append(month)
        sums = [sums[0] + now[EXPENSES], sums[1] + before[EXPENSES], sums[2] + now[REVENUE],
                sums[3] + before[REVENUE]]
    previous_stored = any(key[0] == previous for key in months)
    if not previous_stored or not compared:
        return "no_data", year, previous, compared, 0, 0, 0, 0, "-", "-"
    if not all(fits(value) for value in sums):
        return "no_data", year, previous, compared, 0, 0, 0, 0, "-", "-"
    expenses, previous_expenses, revenue, previous_revenue = sums
    expense_rate = percent(expenses, previous_expenses) if previous_expenses > 0 else "-"
    revenue_rate = percent(revenue, previous_revenue) if previous_revenue > 0 else "-"
    figures = (year, previous, compared, *(kopecks(value) for value in sums), expense_rate, revenue_rate)
    if previous_expenses <= 0 or previous_revenue <= 0:
        return ("no_data", *figures)
    # Growth of the expenses above the growth of the revenue, exactly.
    faster = expenses / previous_expenses > revenue / previous_revenue
    return ("yes" if faster else "no", *figures)
