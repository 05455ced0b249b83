"""Reads a CSV table as a spreadsheet set up for Russian reads it, knowing
nothing of the program that wrote it, and prints each cell of its rows as
JSON: ["number", value] for a cell the spreadsheet takes for a number,
["text", text] for any other.

The spreadsheet's rule for a number: leading spaces, an optional sign,
digits that may be grouped by threes with a no-break space (U+00A0 or
U+202F), a decimal comma (digits on either side of it, at least one), an
optional exponent. A point makes no number (it is how dates are written),
nor does an ordinary space among the digits or after them.

Usage: russian_spreadsheet.py FILE  (UTF-8 with or without a byte order
mark, ";" between fields).
"""

import csv
import json
import re
import sys

GROUPED = r"\d{1,3}(?:[\u00a0\u202f]\d{3})+"
NUMBER = re.compile(r"^ *[+-]?(?:(?:" + GROUPED + r"|\d+)(?:,\d*)?|,\d+)(?:[eE][+-]?\d+)?$")


def cell(text):
    if NUMBER.match(text):
        plain = text.strip(" ").replace("\u00a0", "").replace("\u202f", "").replace(",", ".")
        value = float(plain)
        if value not in (float("inf"), float("-inf")):
            return ["number", value]
    return ["text", text]


def main(path):
    with open(path, encoding="utf-8-sig", newline="") as table:
        records = list(csv.reader(table, delimiter=";"))
    header, rows = records[0], records[1:]
    json.dump({"header": header, "rows": [[cell(text) for text in row] for row in rows]}, sys.stdout,
              ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
