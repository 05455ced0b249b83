"""Exact arithmetic rounded as the program's computation rounds: the x87
extended format (64-bit significand, to nearest, ties to even) for every
operation, and a double (53 bits) for every figure stored. The tests that
redo the computation in rational numbers share these."""

import math
from fractions import Fraction

EXTENDED_BITS = 64
DOUBLE_BITS = 53


def rounded(value, bits):
    """The nearest number with a `bits`-bit significand, ties to even (no
    exponent limit: the figures stay within the extended range)."""
    value = Fraction(value)
    if value == 0:
        return Fraction(0)
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if Fraction(2) ** exponent > magnitude:
        exponent -= 1
    scale = Fraction(2) ** (bits - 1 - exponent)
    scaled = magnitude * scale
    whole = math.floor(scaled)
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * Fraction(whole) / scale


def extended(value):
    return rounded(value, EXTENDED_BITS)


def double(value):
    """A value stored as a double, still exact (no range limit)."""
    return rounded(value, DOUBLE_BITS)


def to_double(value):
    """An extended value stored as a double, as a float: infinite beyond the
    double range."""
    result = double(value)
    if abs(result) >= Fraction(2) ** 1024:
        return math.inf if result > 0 else -math.inf
    return float(result)


class Extended:
    """A value of the x87 extended format: each operation rounds."""

    def __init__(self, value):
        self.value = Fraction(value)

    @staticmethod
    def _of(other):
        return other.value if isinstance(other, Extended) else Fraction(other)

    def __add__(self, other):
        return Extended(extended(self.value + self._of(other)))

    def __sub__(self, other):
        return Extended(extended(self.value - self._of(other)))

    def __mul__(self, other):
        return Extended(extended(self.value * self._of(other)))

    def __truediv__(self, other):
        return Extended(extended(self.value / self._of(other)))

    def stored(self):
        return to_double(self.value)
