#include "calc/number_text.h"

#include "calc/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace calc {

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

// 10^0 to 10^27: 5^27 < 2^64, so each is exact in extended precision, and
// the very value power_of_ten() gives.
constexpr int largest_exact_power_of_ten = 27;
constexpr std::array<long double, largest_exact_power_of_ten + 1> exact_powers_of_ten = [] {
    std::array<long double, largest_exact_power_of_ten + 1> powers{};
    long double power = 1;
    for (long double &entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// As scaled(), without the table of every power for the powers most texts
// call for.
long double scaled_within_exact_powers(long double whole, std::int64_t shift)
{
    if (shift < -largest_exact_power_of_ten || shift > largest_exact_power_of_ten)
        return scaled(whole, shift);
    if (shift < 0)
        return whole / exact_powers_of_ten[static_cast<std::size_t>(-shift)];
    return whole * exact_powers_of_ten[static_cast<std::size_t>(shift)];
}

// The value of a text of at most 19 significant digits, read in one pass,
// its digits gathered in a 64-bit whole number: below 10^19 < 2^64, every
// step whole * 10 + digit is exact there as it is in extended precision, so
// the value is the one value_of() gives. Nothing for any other text (more
// digits, or not a number text): value_of() and the scanner decide those.
std::optional<double> value_of_short_text(std::string_view text)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at != end && *at == ' ')
        ++at;
    bool negative = false;
    if (at != end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';
    if (at == end)
        return std::nullopt;

    constexpr int most_digits = 19;
    std::uint64_t whole = 0;
    int significant_digits = 0;
    while (at != end && is_digit(*at)) {
        if (whole != 0 || *at != '0') {
            if (++significant_digits > most_digits)
                return std::nullopt;
            whole = whole * 10 + static_cast<unsigned>(digit_value(*at));
        }
        ++at;
    }
    std::int64_t fraction_digits = 0;
    if (at != end && *at == decimal_point) {
        for (++at; at != end && is_digit(*at); ++at) {
            ++fraction_digits;
            if (whole != 0 || *at != '0') {
                if (++significant_digits > most_digits)
                    return std::nullopt;
                whole = whole * 10 + static_cast<unsigned>(digit_value(*at));
            }
        }
    }
    std::int64_t exponent = 0;
    if (at != end && (*at == 'E' || *at == 'e')) {
        ++at;
        bool exponent_negative = false;
        if (at != end && (*at == '+' || *at == '-'))
            exponent_negative = *at++ == '-';
        const char *const digits = at;
        for (; at != end && is_digit(*at); ++at)
            exponent = std::min(exponent * 10 + digit_value(*at), exponent_limit);
        if (at == digits)
            return std::nullopt;
        if (exponent_negative)
            exponent = -exponent;
    }
    if (at != end)
        return std::nullopt;

    const long double magnitude = scaled_within_exact_powers(
        static_cast<long double>(whole), exponent - std::min(fraction_digits, exponent_limit));
    const double value = static_cast<double>(negative ? -magnitude : magnitude);
    if (std::isinf(value))
        throw ArithmeticError(ArithmeticError::Kind::Overflow);
    return value;
}

// ---------------------------------------------------------------- quoting --

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The characters a quoted text shows escaped: the controls (Cc), the format
// characters (Cf) and the line and paragraph separators (Zl, Zp) of Unicode
// 15, in ascending order.
constexpr std::array<CodePointRange, 23> hidden_characters{{
    {0x0000, 0x001F},
    {0x007F, 0x009F},
    {0x00AD, 0x00AD},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x0890, 0x0891},
    {0x08E2, 0x08E2},
    {0x180E, 0x180E},
    {0x200B, 0x200F},
    {0x2028, 0x202E},
    {0x2060, 0x2064},
    {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool is_hidden(char32_t c)
{
    const auto range = std::lower_bound(hidden_characters.begin(), hidden_characters.end(), c,
        [](const CodePointRange &r, char32_t value) { return r.last < value; });
    return range != hidden_characters.end() && range->first <= c;
}

std::string escaped(const char *format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ---------------------------------------------------------------- writing --

__extension__ typedef unsigned __int128 uint128;

constexpr std::uint64_t ten_to_17 = 100'000'000'000'000'000ULL;

constexpr std::uint64_t powers_of_ten_u64[20]{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
    1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000,
    10000000000000000, 100000000000000000, 1000000000000000000, 10000000000000000000ULL};

// The sign, exponent and significand fields of a double.
struct DoubleFields {
    bool negative;
    int biased_exponent;
    std::uint64_t fraction; // the 52 stored bits of the significand
};

DoubleFields fields_of(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {(bits >> 63) != 0, static_cast<int>((bits >> 52) & 0x7FF), bits & ((std::uint64_t{1} << 52) - 1)};
}

constexpr int double_exponent_bias = 1023;

// A positive finite extended value as significand * 2^(exponent - 63), read
// from the value's own bits: what std::ilogb and std::frexp tell, without a
// library call. Every value read here is normal in extended precision (a
// double, or a double of 10 or more divided by a power of ten below it), so
// the significand's top bit is set.
struct ExtendedFields {
    std::uint64_t significand;
    int exponent; // the binary exponent, as std::ilogb gives it
};

// The x87 layout: the significand in the first eight bytes, then the sign
// and the exponent, little-endian. (Motorola's 68881 extended format has the
// same precision and range, but another layout.)
static_assert(std::endian::native == std::endian::little && sizeof(long double) >= 10,
    "the number texts read long double as the x87 80-bit extended format");

ExtendedFields fields_of(long double value)
{
    std::uint64_t significand = 0;
    std::uint16_t sign_and_exponent = 0;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&sign_and_exponent, reinterpret_cast<const unsigned char *>(&value) + sizeof significand,
        sizeof sign_and_exponent);
    constexpr int bias = 16383;
    return {significand, (sign_and_exponent & 0x7FFF) - bias};
}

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
    const ExtendedFields fields = fields_of(m);
    const int shift = 63 - fields.exponent; // m = significand / 2^shift, shift >= 60
    if (shift >= 128)
        return 0; // m * 10^17 < 2^121 / 2^128: below one half
    const uint128 scaled_up = uint128{fields.significand} * ten_to_17;
    const uint128 quotient = scaled_up >> shift;
    const uint128 remainder = scaled_up - (quotient << shift);
    const uint128 half = uint128{1} << (shift - 1);
    const bool round_up = remainder > half || (remainder == half && (quotient & 1U) != 0);
    return static_cast<std::uint64_t>(quotient) + (round_up ? 1U : 0U);
}

// The first rounding stage: the decimal digits of a magnitude, which equals
// digits * 10^(exponent - 17) down to the 17th place of the scaled magnitude.
// The magnitude is brought below 16 by dividing it, in extended precision, by
// a power of ten at a time, and those roundings show in the last digit.
struct DecimalDigits {
    std::uint64_t digits;
    int exponent;
};

DecimalDigits first_rounding_stage(long double magnitude)
{
    int exponent = 0;
    if (magnitude >= 10) {
        for (;;) {
            const int power = decimal_exponent_below(fields_of(magnitude).exponent);
            if (power == 0)
                break; // the magnitude now lies between 1 and 16
            magnitude /= power_of_ten(power);
            exponent += power;
        }
    }
    return {rounded_to_17_places(magnitude), exponent};
}

// The second rounding stage of the fixed-point form: the hundredths, half up
// on the third decimal of the digits cut after it; times 10^zeros when the
// digits end before the second decimal.
struct Hundredths {
    std::uint64_t whole; // hundredths / 10^zeros
    int zeros = 0;
};

Hundredths second_rounding_stage(DecimalDigits decimal)
{
    const int places = 17 - decimal.exponent; // places after the point in the digits
    if (places < 3) // the thousandths end in 0: nothing to round
        return {decimal.digits, 2 - places};
    const std::uint64_t thousandths = decimal.digits / powers_of_ten_u64[places - 3];
    return {thousandths / 10 + (thousandths % 10 >= 5 ? 1U : 0U)};
}

// Both stages at once, straight from the double's bits, where that is sure to
// give what they give: the value's hundredths m * 100 rounded half up.
//
// The first stage rounds m * 10^(17 - p) (p the power of ten the magnitude
// was divided by) to whole digits, after at most two divisions in extended
// precision by rounded powers of ten: |digits - m * 10^(17 - p)| <= 1/2 +
// m * 10^(17 - p) * 2^-61. A hundredth is 10^(15 - p) units of the digits,
// and 10^p <= m (for m >= 10; p = 0 below), so in hundredths that is at most
// 5e-16 + 5.3e-16 * m. The second stage, a cut after the third decimal and
// half up on it, is half up on the whole remainder. So when m * 100 + 1/2
// lies farther than that from every whole number, the two stages give its
// whole part; the margin taken, 2^-48 + m * 100 * 2^-55 hundredths (and 2
// units of 2^-fraction_bits), is larger still. Otherwise (near a rounding
// point, and from 2^50 on, where the margin exceeds half a hundredth) the
// stages themselves decide.
std::optional<std::uint64_t> hundredths_at_once(const DoubleFields &fields)
{
    if (fields.biased_exponent < double_exponent_bias - 10)
        return 0; // below 2^-10 (zero and the subnormals among them): m * 100 < 0.1
    if (fields.biased_exponent >= double_exponent_bias + 50)
        return std::nullopt;
    const std::uint64_t significand = fields.fraction | std::uint64_t{1} << 52;
    const int fraction_bits = double_exponent_bias + 52 - fields.biased_exponent; // 3 to 62
    const std::uint64_t one = std::uint64_t{1} << fraction_bits;
    const std::uint64_t scaled = significand * 100; // m * 100 in units of 2^-fraction_bits, below 2^60
    const std::uint64_t rounded = scaled + one / 2;
    const std::uint64_t beyond = rounded & (one - 1); // how far m * 100 + 1/2 is past a whole number
    const std::uint64_t margin = (one >> 48) + (scaled >> 55) + 2;
    if (beyond <= margin || one - beyond <= margin)
        return std::nullopt;
    return rounded >> fraction_bits;
}

// "00", "01", ... "99", for writing digits two at a time.
constexpr char digit_pairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

// The decimal digits of n, written so that they end just before `end`;
// returns their start.
char *digits_before(char *end, std::uint64_t n)
{
    while (n >= 100) {
        end -= 2;
        std::memcpy(end, &digit_pairs[2 * (n % 100)], 2);
        n /= 100;
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, &digit_pairs[2 * n], 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

// The hundredths as fixed-point text, e.g. "0.05" or "374448.13", written so
// that it ends just before `end`; returns its start.
char *fixed_point_before(char *end, Hundredths hundredths)
{
    // The digit string of the hundredths, at least three digits long, one
    // place to the left; then the last two move right past the point.
    char *digits_end = end - 1;
    for (int i = 0; i < hundredths.zeros; ++i)
        *--digits_end = '0';
    char *start = digits_before(digits_end, hundredths.whole);
    while (digits_end - start < 3)
        *--start = '0';
    end[-1] = end[-2];
    end[-2] = end[-3];
    end[-3] = decimal_point;
    return start;
}

int digit_count(std::uint64_t n)
{
    int count = 1;
    while (count < 20 && n >= powers_of_ten_u64[count])
        ++count;
    return count;
}

// Two significant digits and a four-digit exponent, e.g. "1.3E+0036", the
// digits rounded half up on the third digit, at `out`; returns the end.
char *write_scientific(char *out, DecimalDigits decimal)
{
    const int length = digit_count(decimal.digits);
    int exponent = decimal.exponent + length - 18;
    const std::uint64_t three_digits = decimal.digits / powers_of_ten_u64[length - 3];
    std::uint64_t two_digits = three_digits / 10 + (three_digits % 10 >= 5 ? 1U : 0U);
    if (two_digits == 100) { // 9.95 became 10.0
        two_digits = 10;
        ++exponent;
    }
    *out++ = static_cast<char>('0' + two_digits / 10);
    *out++ = decimal_point;
    *out++ = static_cast<char>('0' + two_digits % 10);
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const auto exponent_digits = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);
    std::memcpy(out, &digit_pairs[2 * (exponent_digits / 100 % 100)], 2);
    std::memcpy(out + 2, &digit_pairs[2 * (exponent_digits % 100)], 2);
    return out + 4;
}

// The text [start, end) at `out`, after spaces up to the minimum width when
// padded; returns the end.
char *placed(char *out, const char *start, const char *end, Padding padding)
{
    const auto length = static_cast<std::size_t>(end - start);
    if (padding == Padding::ToTenCharacters && length < minimum_width) {
        std::memset(out, ' ', minimum_width - length);
        out += minimum_width - length;
    }
    std::memcpy(out, start, length);
    return out + length;
}

char *placed(char *out, std::string_view text, Padding padding)
{
    return placed(out, text.data(), text.data() + text.size(), padding);
}

} // namespace

std::string quoted_in_message(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const utf8::Sequence sequence = utf8::decode(text.substr(offset));
        if (sequence.status != utf8::Status::valid) {
            shown += escaped("\\x%02X", static_cast<unsigned char>(text[offset]));
            ++offset;
            continue;
        }
        if (!is_hidden(sequence.code_point))
            shown.append(text.substr(offset, sequence.length));
        else if (sequence.code_point <= 0xFFFF)
            shown += escaped("\\u%04X", static_cast<unsigned>(sequence.code_point));
        else
            shown += escaped("\\U%08X", static_cast<unsigned>(sequence.code_point));
        offset += sequence.length;
    }
    return shown;
}

std::string invalid_number_message(std::optional<std::string_view> caption, std::string_view text,
    std::size_t position, std::string_view hint)
{
    std::string message;
    if (caption) {
        message = "Поле \"" + std::string(*caption) + "\"";
        if (text.find_first_not_of(' ') == std::string_view::npos)
            return message + " не заполнено";
        message += " содержит неверное число \"";
    } else {
        message = "Неверное число \"";
    }
    message += quoted_in_message(text) + "\": ошибка в символе " + std::to_string(position);
    if (!hint.empty())
        message += ". " + std::string(hint);
    return message;
}

std::optional<std::size_t> first_invalid_position(std::string_view text)
{
    const ScanResult scan = NumberTextScanner(text).scan();
    if (!scan.offending_offset)
        return std::nullopt;
    return character_position(*scan.offending_offset);
}

double parse_number(std::string_view text)
{
    if (const std::optional<double> value = value_of_short_text(text))
        return *value;
    const ScanResult scan = NumberTextScanner(text).scan();
    if (scan.offending_offset) {
        const std::size_t position = character_position(*scan.offending_offset);
        throw InvalidNumberText(invalid_number_message(std::nullopt, text, position), position);
    }
    return value_of(scan.parts);
}

std::optional<double> number_value(std::string_view text)
{
    try {
        if (const std::optional<double> value = value_of_short_text(text))
            return value;
        const ScanResult scan = NumberTextScanner(text).scan();
        if (scan.offending_offset)
            return std::nullopt;
        return value_of(scan.parts);
    } catch (const ArithmeticError &) {
        return std::nullopt;
    }
}

char *write_number(char *out, double value, Padding padding)
{
    const DoubleFields fields = fields_of(value);
    if (fields.biased_exponent == 0x7FF) {
        if (fields.fraction != 0)
            return placed(out, "NAN", padding);
        return placed(out, fields.negative ? "-INF" : "INF", padding);
    }

    char text[longest_number_text];
    char *const end = text + sizeof text;
    if (const std::optional<std::uint64_t> hundredths = hundredths_at_once(fields)) {
        char *start = fixed_point_before(end, {*hundredths});
        if (fields.negative)
            *--start = '-';
        return placed(out, start, end, padding);
    }

    const long double magnitude = std::fabs(static_cast<long double>(value));
    const DecimalDigits decimal = first_rounding_stage(magnitude);
    constexpr long double scientific_from = 0x1p120L;
    if (magnitude >= scientific_from) {
        if (fields.negative)
            *out++ = '-';
        else if (padding == Padding::ToTenCharacters)
            *out++ = ' ';
        return write_scientific(out, decimal);
    }
    char *start = fixed_point_before(end, second_rounding_stage(decimal));
    if (fields.negative)
        *--start = '-';
    return placed(out, start, end, padding);
}

void append_number(std::string &out, double value, Padding padding)
{
    char text[longest_number_text];
    out.append(text, write_number(text, value, padding));
}

std::string format_number(double value)
{
    char text[longest_number_text];
    return std::string(text, write_number(text, value));
}

std::string document_number_text(std::string_view number_text)
{
    if (first_invalid_position(number_text))
        return std::string(number_text);
    std::string_view text = number_text.substr(number_text.find_first_not_of(' '));
    std::string written;
    if (text.front() == '+' || text.front() == '-') {
        written += text.front();
        text.remove_prefix(1);
    }
    const std::size_t whole_digits = std::min(text.find_first_not_of("0123456789"), text.size());
    constexpr std::string_view group_space = "\u00A0";
    for (std::size_t i = 0; i < whole_digits; ++i) {
        if (i > 0 && (whole_digits - i) % 3 == 0)
            written += group_space;
        written += text[i];
    }
    for (const char c : text.substr(whole_digits))
        written += c == decimal_point ? ',' : c;
    return written;
}

namespace {

// A character that, beside a number, makes it part of a longer word: a
// letter, a digit, a point or a comma, or a byte of a letter beyond ASCII.
bool joins_a_word(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == ',' || c == '_'
        || byte >= 0x80;
}

} // namespace

std::string document_numbers_in(std::string_view sentence)
{
    std::string written;
    written.reserve(sentence.size() + sentence.size() / 4);
    std::size_t at = 0;
    while (at < sentence.size()) {
        const bool signed_start =
            sentence[at] == '-' && at + 1 < sentence.size() && is_digit(sentence[at + 1]);
        if ((!is_digit(sentence[at]) && !signed_start) || (at > 0 && joins_a_word(sentence[at - 1]))) {
            written += sentence[at++];
            continue;
        }
        std::size_t end = at + (signed_start ? 1 : 0);
        while (end < sentence.size() && is_digit(sentence[end]))
            ++end;
        std::size_t stop = end;
        if (end + 1 < sentence.size() && sentence[end] == '.' && is_digit(sentence[end + 1])) {
            stop = end + 1;
            while (stop < sentence.size() && is_digit(sentence[stop]))
                ++stop;
        }
        // A number with decimals, a word of its own.
        if (stop > end && (stop == sentence.size() || !joins_a_word(sentence[stop]))) {
            written += document_number_text(sentence.substr(at, stop - at));
            at = stop;
        } else {
            written.append(sentence.substr(at, end - at));
            at = end;
        }
    }
    return written;
}

} // namespace calc
