#pragma once

// A second, independent reading of number texts, for checking the program's
// reader: the grammar as a table-driven automaton, and the value from the C
// library's correctly rounded strtold. Nothing here shares code with calc/.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace number_grammar {

// States of the automaton: what the text read so far has ended with.
enum State : int {
    leading_spaces, // nothing but spaces yet
    sign, // "+" or "-"
    whole_digits, // digits before any point
    point_or_fraction, // the point, or digits after it
    exponent_mark, // "E" or "e"
    exponent_sign, // the exponent's "+" or "-"
    exponent_digits,
    state_count,
    refused = -1,
};

enum CharClass : int { space_char, sign_char, digit_char, point_char, e_char, other_char, class_count };

inline CharClass char_class(char c)
{
    if (c == ' ')
        return space_char;
    if (c == '+' || c == '-')
        return sign_char;
    if (c >= '0' && c <= '9')
        return digit_char;
    if (c == '.')
        return point_char;
    if (c == 'E' || c == 'e')
        return e_char;
    return other_char;
}

// transitions[state][class]
inline constexpr int transitions[state_count][class_count] = {
    //                  space            sign           digit            point              E other
    /* leading */ {leading_spaces, sign, whole_digits, point_or_fraction, exponent_mark, refused},
    /* sign */ {refused, refused, whole_digits, point_or_fraction, exponent_mark, refused},
    /* whole */ {refused, refused, whole_digits, point_or_fraction, exponent_mark, refused},
    /* fraction */ {refused, refused, point_or_fraction, refused, exponent_mark, refused},
    /* E */ {refused, exponent_sign, exponent_digits, refused, refused, refused},
    /* E sign */ {refused, refused, exponent_digits, refused, refused, refused},
    /* exp digits */ {refused, refused, exponent_digits, refused, refused, refused},
};

inline bool accepting(int state)
{
    return state == whole_digits || state == point_or_fraction || state == exponent_digits;
}

// Nothing for a valid number text; otherwise the 1-based position of the
// first character no valid text can have there, or one past the end when the
// text stops before it is complete.
inline std::optional<std::size_t> first_invalid(std::string_view text)
{
    int state = leading_spaces;
    for (std::size_t i = 0; i < text.size(); ++i) {
        state = transitions[state][char_class(text[i])];
        if (state == refused)
            return i + 1;
    }
    if (!accepting(state))
        return text.size() + 1;
    return std::nullopt;
}

// The parts of a valid number text.
struct Parts {
    bool negative = false;
    std::string whole; // digits before the point
    std::string fraction; // digits after it
    bool exponent_negative = false;
    std::string exponent; // digits of the exponent, "" when there is none
};

inline Parts parts_of(std::string_view valid_text)
{
    Parts parts;
    std::size_t i = valid_text.find_first_not_of(' ');
    if (valid_text[i] == '+' || valid_text[i] == '-')
        parts.negative = valid_text[i++] == '-';
    while (i < valid_text.size() && char_class(valid_text[i]) == digit_char)
        parts.whole += valid_text[i++];
    if (i < valid_text.size() && valid_text[i] == '.')
        for (++i; i < valid_text.size() && char_class(valid_text[i]) == digit_char; ++i)
            parts.fraction += valid_text[i];
    if (i < valid_text.size()) { // the exponent
        ++i;
        if (valid_text[i] == '+' || valid_text[i] == '-')
            parts.exponent_negative = valid_text[i++] == '-';
        parts.exponent = std::string(valid_text.substr(i));
    }
    return parts;
}

// What the reader must do with a valid text's value.
enum class Outcome {
    fits, // a finite double
    overflows, // "Floating point overflow"
    either, // so close to a limit that this check cannot tell
};

struct Reference {
    Outcome outcome;
    long double value; // correctly rounded to extended; meaningful when it fits
};

// The value of a valid text as the C library reads it, and whether the
// program's reader must overflow: its value is beyond the double range, or
// its digits gathered into one whole number are beyond the extended range.
inline Reference reference_of(std::string_view valid_text)
{
    const Parts parts = parts_of(valid_text);
    const std::string digits = "0" + parts.whole + parts.fraction;
    const std::string normalised = std::string(parts.negative ? "-" : "") + "0" + parts.whole + "."
        + parts.fraction + "0e" + (parts.exponent_negative ? "-" : "+")
        + (parts.exponent.empty() ? std::string("0") : parts.exponent);
    const long double whole = std::strtold(digits.c_str(), nullptr);
    const long double value = std::strtold(normalised.c_str(), nullptr);

    constexpr long double margin = 1e-12L;
    if (std::isinf(whole) || whole >= LDBL_MAX * (1 - margin))
        return {std::isinf(whole) ? Outcome::overflows : Outcome::either, value};
    const long double magnitude = std::fabs(value);
    if (magnitude >= DBL_MAX * (1 + margin))
        return {Outcome::overflows, value};
    if (magnitude > DBL_MAX * (1 - margin))
        return {Outcome::either, value};
    return {Outcome::fits, value};
}

// Whether a value read by the program is the reference value within the
// reader's rounding: the digits gathered one by one in extended precision,
// then one scaling, then rounding to double (far below 1e-13 relative), with
// an absolute slack of the smallest double where values underflow.
inline bool close_to_reference(double value, long double reference)
{
    const long double difference = std::fabs(static_cast<long double>(value) - reference);
    return difference <= 1e-13L * std::fabs(reference) + DBL_TRUE_MIN
        && (std::signbit(value) == std::signbit(reference) || reference == 0);
}

} // namespace number_grammar
