#pragma once

#include "calc/calc_errors.h"
#include "calc/extended_precision.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calc {

// Number texts: the program's one text form of numbers.
//
// Reading accepts optional leading spaces (only ' '), an optional sign, digits
// with an optional '.', and an optional exponent ("E" or "e", optional sign, at
// least one digit); nothing may follow. The point is always '.', whatever the
// locale. Digits may be missing on either side of the point ("5.", ".5", "."
// and ".E5" are valid, the last two read as 0); a text that is empty or ends
// after its spaces or its sign is not.
//
// The digits, the point ignored, are gathered into a whole number in extended
// precision, which is then multiplied or divided by the power of ten that the
// point and the exponent call for; the sign is applied and the result rounded
// to a double.

// The 1-based character position of the first character of the text that
// cannot belong to a number text (one past the end when the text stops too
// early, 1 for an empty text), or nothing when the text is valid.
std::optional<std::size_t> first_invalid_position(std::string_view text);

// The value of a number text. Throws InvalidNumberText for a text that is not
// valid, and ArithmeticError (Overflow) for one whose value is too large for a
// double or whose digits overflow extended precision while being gathered.
double parse_number(std::string_view text);

// The value of a number text, read once; nothing for a text that is not
// valid or whose value parse_number() refuses as too large.
std::optional<double> number_value(std::string_view text);

// The message refusing a text that is not a number text, whose offending
// character is at `position` (in characters, counted from 1): for a field
// named by its caption
//   Поле "Выручка" содержит неверное число "12a": ошибка в символе 3
// (or, for an empty text or one of spaces only, `Поле "Выручка" не
// заполнено`), and without a caption
//   Неверное число "12a": ошибка в символе 3
// A hint, when given, follows as a sentence of its own (". " and the hint).
std::string invalid_number_message(std::optional<std::string_view> caption, std::string_view text,
    std::size_t position, std::string_view hint = {});

// The text as a message quotes it, whole and visible: control characters,
// invisible format characters (such as U+200F or U+FEFF) and the line and
// paragraph separators are written as \uXXXX (\UXXXXXXXX beyond U+FFFF),
// bytes that are not UTF-8 as \xHH, everything else as it is. A NUL thus
// no longer ends the message, and nothing in the quote is invisible.
std::string quoted_in_message(std::string_view text);

// The value as fixed-point text with two decimals, "-" for a negative value
// (also when it rounds to -0.00), padded on the left with spaces to at least
// 10 characters and never cut. From a magnitude of 2^120 on, scientific form
// in exactly ten characters, e.g. " 1.3E+0036".
std::string format_number(double value);

// Whether a written number keeps format_number's padding: tables write it
// without ("5.15", "1.3E+0036").
enum class Padding { ToTenCharacters, None };

// The most characters a number text written here takes: the sign, 37 whole
// digits (the fixed-point form stops below 2^120), the point and two
// decimals.
inline constexpr std::size_t longest_number_text = 41;

// Writes format_number(value) at `out`, which has room for
// longest_number_text characters, without its leading spaces when
// `padding` is None; returns the end of what it wrote.
char *write_number(char *out, double value, Padding padding = Padding::ToTenCharacters);

// Appends format_number(value) to `out`, without its leading spaces when
// `padding` is None.
void append_number(std::string &out, double value, Padding padding = Padding::ToTenCharacters);

// A number text as Russian documents write numbers: the leading spaces
// dropped, the whole digits in groups of three set apart by no-break spaces
// (U+00A0), and a decimal comma, so that the output window's "  374448.13"
// reads "374 448,13", "     -0.00" reads "-0,00" and " 1.3E+0036" reads
// "1,3E+0036". Only the way of writing changes, never a digit. A text that
// is not a number text comes back as it stands.
std::string document_number_text(std::string_view number_text);

// A sentence with the numbers in it written as documents write them: each
// number with a decimal point standing as a word of its own ("-2432376.00",
// "89.50") as document_number_text writes it; whole numbers (a year, a
// count, "поз. 22") and anything else stay as they are.
std::string document_numbers_in(std::string_view sentence);

} // namespace calc
