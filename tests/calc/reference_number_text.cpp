// The number-text reader and writer as they were before they read the
// extended format's bits and wrote digits straight into the output: kept
// here, unchanged in every result, as the judge the faster code is compared
// with (tst_number_text and fuzz_number_text). Slow, plain and obviously the
// program's long-standing behaviour; not to be "improved".

#include "reference_number_text.h"

#include "calc/calc_errors.h"
#include "calc/extended_precision.h"
#include "calc/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace reference {

using calc::ArithmeticError;
using calc::InvalidNumberText;
using calc::largest_finite_power_of_ten;
using calc::power_of_ten;

namespace {

constexpr char decimal_point = '.';
constexpr std::size_t minimum_width = 10;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int digit_value(char c)
{
    return c - '0';
}

// ---------------------------------------------------------------- reading --

// The pieces of a valid number text.
struct NumberParts {
    bool negative = false;
    std::string_view mantissa; // the digits, with at most one point among them
    std::size_t fraction_digits = 0;
    bool exponent_negative = false;
    std::string_view exponent_digits;
};

struct ScanResult {
    NumberParts parts;
    std::optional<std::size_t> offending_offset; // byte offset; empty when valid
};

class NumberTextScanner {
public:
    explicit NumberTextScanner(std::string_view text)
        : text_(text)
    {
    }

    ScanResult scan()
    {
        NumberParts parts;
        while (accept(' ')) {
        }
        if (next_is('+') || next_is('-'))
            parts.negative = text_[offset_++] == '-';
        if (at_end())
            return failure(); // empty, or only spaces and a sign

        const std::size_t mantissa_start = offset_;
        skip_digits();
        if (accept(decimal_point))
            parts.fraction_digits = skip_digits().size();
        parts.mantissa = text_.substr(mantissa_start, offset_ - mantissa_start);

        if (accept('E') || accept('e')) {
            if (!accept('+'))
                parts.exponent_negative = accept('-');
            parts.exponent_digits = skip_digits();
            if (parts.exponent_digits.empty())
                return failure();
        }
        if (!at_end())
            return failure();
        return {parts, std::nullopt};
    }

private:
    bool at_end() const { return offset_ == text_.size(); }
    bool next_is(char c) const { return !at_end() && text_[offset_] == c; }

    bool accept(char c)
    {
        if (!next_is(c))
            return false;
        ++offset_;
        return true;
    }

    std::string_view skip_digits()
    {
        const std::size_t start = offset_;
        while (!at_end() && is_digit(text_[offset_]))
            ++offset_;
        return text_.substr(start, offset_ - start);
    }

    ScanResult failure() const { return {{}, offset_}; }

    std::string_view text_;
    std::size_t offset_ = 0;
};

// Everything before the offending character was accepted by the scanner and
// is therefore ASCII, so its byte offset is also its character offset.
std::size_t character_position(std::size_t byte_offset)
{
    return byte_offset + 1;
}

long double gathered_digits(std::string_view mantissa)
{
    long double whole = 0;
    for (const char c : mantissa)
        if (c != decimal_point)
            whole = whole * 10 + digit_value(c);
    return whole;
}

// Exponent arithmetic saturates here: far beyond any power of ten that can
// matter, and small enough that nothing below can overflow an int64.
constexpr std::int64_t exponent_limit = 1'000'000;

std::int64_t saturated_whole(std::string_view digits)
{
    std::int64_t whole = 0;
    for (const char c : digits)
        whole = std::min(whole * 10 + digit_value(c), exponent_limit);
    return whole;
}

// The power of ten the point and the exponent call for.
std::int64_t decimal_shift(const NumberParts &parts)
{
    const std::int64_t exponent = saturated_whole(parts.exponent_digits);
    const auto fraction_digits =
        static_cast<std::int64_t>(std::min<std::size_t>(parts.fraction_digits, exponent_limit));
    return (parts.exponent_negative ? -exponent : exponent) - fraction_digits;
}

int clamped_power(std::int64_t power)
{
    return static_cast<int>(std::min<std::int64_t>(power, largest_finite_power_of_ten + 1));
}

long double scaled(long double whole, std::int64_t shift)
{
    if (whole == 0)
        return whole;
    if (shift >= 0)
        return whole * power_of_ten(clamped_power(shift));
    const std::int64_t divisor_power = -shift;
    if (divisor_power <= largest_finite_power_of_ten)
        return whole / power_of_ten(static_cast<int>(divisor_power));
    // 10^n itself is beyond extended range: divide in two steps. Beyond twice
    // that range every quotient is below the smallest extended value anyway,
    // so the second divisor stops at the largest finite power.
    const long double first_step = whole / power_of_ten(largest_finite_power_of_ten);
    return first_step
        / power_of_ten(std::min(
            clamped_power(divisor_power - largest_finite_power_of_ten), largest_finite_power_of_ten));
}

double value_of(const NumberParts &parts)
{
    const long double whole = gathered_digits(parts.mantissa);
    if (std::isinf(whole))
        throw ArithmeticError(ArithmeticError::Kind::Overflow);
    const long double magnitude = scaled(whole, decimal_shift(parts));
    const double value = static_cast<double>(parts.negative ? -magnitude : magnitude);
    if (std::isinf(value))
        throw ArithmeticError(ArithmeticError::Kind::Overflow);
    return value;
}
// ---------------------------------------------------------------- writing --

__extension__ typedef unsigned __int128 uint128;

constexpr std::uint64_t ten_to_17 = 100'000'000'000'000'000ULL;

// The power of ten a magnitude with binary exponent e is divided by:
// e * 19728 / 65536 rounded down, 19728 / 65536 being just below log10(2).
int decimal_exponent_below(int binary_exponent)
{
    return binary_exponent * 19728 / 65536;
}

// m (0 <= m < 16) rounded to 17 places after the point, ties to even, as the
// whole number m * 10^17. Exact: m's 64-bit significand times 10^17 fits in
// 128 bits.
std::uint64_t rounded_to_17_places(long double m)
{
    if (m == 0)
        return 0;
    int binary_exponent = 0;
    const long double fraction = std::frexp(m, &binary_exponent); // in [0.5, 1)
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int shift = 64 - binary_exponent; // m = significand / 2^shift, shift >= 60
    if (shift >= 128)
        return 0; // m * 10^17 < 2^121 / 2^128: below one half
    const uint128 scaled_up = uint128{significand} * ten_to_17;
    const uint128 quotient = scaled_up >> shift;
    const uint128 remainder = scaled_up - (quotient << shift);
    const uint128 half = uint128{1} << (shift - 1);
    const bool round_up = remainder > half || (remainder == half && (quotient & 1U) != 0);
    return static_cast<std::uint64_t>(quotient) + (round_up ? 1U : 0U);
}

// The first rounding stage: the decimal digits of a magnitude, which equals
// digits * 10^(exponent - 17) down to the 17th place of the scaled magnitude.
struct DecimalDigits {
    std::uint64_t digits;
    int exponent;
};

DecimalDigits first_rounding_stage(long double magnitude)
{
    int exponent = 0;
    if (magnitude >= 10) {
        for (;;) {
            const int power = decimal_exponent_below(std::ilogb(magnitude));
            if (power == 0)
                break; // the magnitude now lies between 1 and 16
            magnitude /= power_of_ten(power);
            exponent += power;
        }
    }
    return {rounded_to_17_places(magnitude), exponent};
}

// Drops the last digit of a decimal digit string, adding one with carry to
// what remains when the dropped digit is 5 or more.
std::string rounded_half_up_dropping_last(std::string digits)
{
    const bool round_up = digits.back() >= '5';
    digits.pop_back();
    if (round_up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    return digits.empty() ? "0" : digits;
}

std::uint64_t power_of_ten_u64(int n)
{
    std::uint64_t power = 1;
    for (int i = 0; i < n; ++i)
        power *= 10;
    return power;
}

// The second rounding stage: the value in hundredths, as a digit string.
std::string hundredths(DecimalDigits decimal)
{
    const int places = 17 - decimal.exponent; // places after the point in the digits
    const std::string thousandths = places >= 3
        ? std::to_string(decimal.digits / power_of_ten_u64(places - 3))
        : std::to_string(decimal.digits) + std::string(static_cast<std::size_t>(3 - places), '0');
    return rounded_half_up_dropping_last(thousandths);
}

std::string fixed_point_text(DecimalDigits decimal)
{
    std::string digits = hundredths(decimal);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, decimal_point);
    return digits;
}

// The sign, then the text. (Appending, rather than "sign" + text, keeps
// GCC 12 from a false -Wrestrict alarm at -O3.)
std::string with_sign(const char *sign, const std::string &text)
{
    std::string result(sign);
    result += text;
    return result;
}

std::string four_digit_exponent(int exponent)
{
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return with_sign(exponent < 0 ? "-" : "+", digits);
}

// Two significant digits and a four-digit exponent, e.g. "1.3E+0036".
std::string scientific_text(DecimalDigits decimal)
{
    const std::string all_digits = std::to_string(decimal.digits);
    int exponent = decimal.exponent + static_cast<int>(all_digits.size()) - 18;
    std::string two_digits = rounded_half_up_dropping_last(all_digits.substr(0, 3));
    if (two_digits.size() > 2) { // 9.95 became 10.0
        two_digits.pop_back();
        ++exponent;
    }
    return std::string{two_digits[0], decimal_point, two_digits[1], 'E'} + four_digit_exponent(exponent);
}

std::string padded(std::string text)
{
    if (text.size() < minimum_width)
        text.insert(0, minimum_width - text.size(), ' ');
    return text;
}

} // namespace

double parse_number(std::string_view text)
{
    const ScanResult scan = NumberTextScanner(text).scan();
    if (scan.offending_offset) {
        const std::size_t position = character_position(*scan.offending_offset);
        throw InvalidNumberText(calc::invalid_number_message(std::nullopt, text, position), position);
    }
    return value_of(scan.parts);
}

std::string format_number(double value)
{
    const bool negative = std::signbit(value);
    if (std::isnan(value))
        return padded("NAN");
    if (std::isinf(value))
        return padded(negative ? "-INF" : "INF");

    const long double magnitude = std::fabs(static_cast<long double>(value));
    constexpr long double scientific_from = 0x1p120L;
    if (magnitude >= scientific_from)
        return with_sign(negative ? "-" : " ", scientific_text(first_rounding_stage(magnitude)));
    return padded(with_sign(negative ? "-" : "", fixed_point_text(first_rounding_stage(magnitude))));
}

} // namespace reference
