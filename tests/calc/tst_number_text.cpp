// The number texts read and written by calc/number_text.h against the
// long-standing code kept in reference_number_text.cpp: the same value, the
// same error and the same bytes for every input tried. At the edges
// (rounding points, powers of ten and of two, 2^120, the limits of doubles)
// every value and its neighbours; elsewhere, a long fixed pseudo-random
// sequence of values and texts.

#include "reference_number_text.h"

#include "calc/calc_errors.h"
#include "calc/extended_precision.h"
#include "calc/number_text.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double from_bits(std::uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every bit of a value, and -0 told from 0.
std::string exact(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The double nearest a decimal text (the C library rounds correctly).
double nearest(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Failures gathered over many inputs: how many, and the first few told.
class Mismatches {
public:
    void add(const std::string &what)
    {
        if (count_++ < shown_limit)
            shown_ += what + "\n";
    }
    bool none() const { return count_ == 0; }
    std::string report() const { return std::to_string(count_) + " mismatches, the first:\n" + shown_; }

private:
    static constexpr int shown_limit = 12;
    long long count_ = 0;
    std::string shown_;
};

std::string stripped(const std::string &text)
{
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Which of the program's texts of a value are compared: format_number's
// padded text, or also the bare one and those that format_number and
// append_number give.
enum class Forms { Padded, All };

void compare_writing(double value, Mismatches &mismatches, Forms forms)
{
    const std::string expected = reference::format_number(value);
    char text[calc::longest_number_text];
    const std::string_view padded(text, static_cast<std::size_t>(calc::write_number(text, value) - text));
    if (padded != expected) {
        mismatches.add(exact(value) + ": wrote \"" + std::string(padded) + "\", before \"" + expected + "\"");
        return;
    }
    if (forms == Forms::Padded)
        return;
    const std::string_view bare(
        text, static_cast<std::size_t>(calc::write_number(text, value, calc::Padding::None) - text));
    if (bare != stripped(expected))
        mismatches.add(
            exact(value) + ": wrote bare \"" + std::string(bare) + "\", before \"" + expected + "\"");
    if (const std::string formatted = calc::format_number(value); formatted != expected)
        mismatches.add(exact(value) + ": format_number wrote \"" + formatted + "\"");
    std::string appended = "x;";
    calc::append_number(appended, value);
    calc::append_number(appended, value, calc::Padding::None);
    if (appended != "x;" + expected + stripped(expected))
        mismatches.add(exact(value) + ": appended \"" + appended + "\"");
}

// The value and `steps` neighbours each way, of both signs.
void compare_writing_around(double centre, int steps, Mismatches &mismatches)
{
    for (const double sign : {1.0, -1.0}) {
        const double start = std::copysign(centre, sign);
        compare_writing(start, mismatches, Forms::All);
        if (std::isnan(start))
            continue;
        double below = start;
        double above = start;
        for (int step = 0; step < steps; ++step) {
            below = std::nextafter(below, -infinity);
            above = std::nextafter(above, infinity);
            compare_writing(below, mismatches, Forms::All);
            compare_writing(above, mismatches, Forms::All);
        }
    }
}

// What reading a text gave: the value's bits, or the error, its message and
// what it tells.
struct Reading {
    enum class Outcome { Value, InvalidText, ArithmeticError } outcome = Outcome::Value;
    std::uint64_t bits = 0;
    std::string message;
    std::size_t position = 0; // the invalid text's; the arithmetic error's kind

    bool operator==(const Reading &) const = default;

    std::string told() const
    {
        switch (outcome) {
        case Outcome::Value:
            return exact(from_bits(bits));
        case Outcome::InvalidText:
            return "InvalidNumberText at " + std::to_string(position) + ": " + message;
        case Outcome::ArithmeticError:
            return "ArithmeticError " + std::to_string(position) + ": " + message;
        }
        return {};
    }
};

Reading read_with(double (*read)(std::string_view), std::string_view text)
{
    Reading reading;
    try {
        reading.bits = bits_of(read(text));
    } catch (const calc::InvalidNumberText &error) {
        reading.outcome = Reading::Outcome::InvalidText;
        reading.message = error.what();
        reading.position = error.position();
    } catch (const calc::ArithmeticError &error) {
        reading.outcome = Reading::Outcome::ArithmeticError;
        reading.message = error.what();
        reading.position = static_cast<std::size_t>(error.kind());
    }
    return reading;
}

void compare_reading(std::string_view text, Mismatches &mismatches)
{
    const Reading expected = read_with(reference::parse_number, text);
    const Reading read = read_with(calc::parse_number, text);
    if (!(read == expected))
        mismatches.add("\"" + std::string(text.substr(0, 80)) + "\" (" + std::to_string(text.size())
            + " bytes): read " + read.told() + ", before " + expected.told());
}

// ------------------------------------------------------------ edge values --

// The hundredths rounding points (n + 1/2) / 100 as the nearest doubles.
void add_rounding_point(std::vector<double> &values, std::uint64_t n)
{
    values.push_back(nearest(std::to_string(n) + "5e-3"));
}

std::vector<double> rounding_points_below_1000()
{
    std::vector<double> values;
    for (std::uint64_t n = 0; n < 100'000; ++n)
        add_rounding_point(values, n);
    return values;
}

// The powers of ten and of two, and 16 times a power of ten, where the
// magnitude is divided by a further power of ten.
std::vector<double> decade_and_binade_starts()
{
    std::vector<double> starts;
    for (int k = -3; k <= 22; ++k) {
        starts.push_back(nearest("1e" + std::to_string(k)));
        starts.push_back(nearest("16e" + std::to_string(k)));
    }
    for (int k = -10; k <= 72; ++k)
        starts.push_back(std::ldexp(1.0, k));
    return starts;
}

std::vector<double> rounding_points_at_decades_and_binades()
{
    std::vector<double> values;
    for (const double start : decade_and_binade_starts()) {
        const double hundredths = std::round(start * 100);
        for (int offset = -60; offset <= 60; ++offset)
            if (hundredths + offset >= 0 && hundredths + offset < 0x1p64)
                add_rounding_point(values, static_cast<std::uint64_t>(hundredths + offset));
    }
    return values;
}

// Where the 17 digits of the first rounding stage are half a unit apart:
// (k + 1/2) * 10^e for 17-digit k, the digits the fixed-point form shows
// from 10^15 on and the scientific form's first ones.
std::vector<double> first_stage_rounding_points()
{
    std::mt19937_64 random(17);
    std::vector<double> values;
    for (int e = -20; e <= 300; ++e) {
        std::vector<std::uint64_t> ks{100000000000000000ULL, 100000000000000001ULL, 123456789012345678ULL,
            159999999999999999ULL, 500000000000000000ULL, 999999999999999999ULL, 144115188075855872ULL};
        for (int i = 0; i < 24; ++i)
            ks.push_back(100000000000000000ULL + random() % 900000000000000000ULL);
        for (const std::uint64_t k : ks)
            values.push_back(nearest(std::to_string(k) + "5e" + std::to_string(e - 1)));
    }
    return values;
}

// Where the 17 digits are exactly half a unit apart and shown: the
// magnitude divided by 10^p (p from 15 on) is s / 2^18 for an odd s, so that
// s / 2^18 * 10^17 ends in a half. Such quotients come from the doubles
// nearest s * 10^p / 2^18 whose quotient rounds to it, one in a few
// thousand.
std::vector<double> exact_ties_of_the_17_digits()
{
    std::mt19937_64 random(18);
    std::vector<double> values;
    for (int p = 15; p <= 36; ++p) {
        const std::uint64_t first = (std::uint64_t{1} << 18) + 1 + 2 * (random() % (std::uint64_t{1} << 20));
        for (std::uint64_t s = first; s < first + (std::uint64_t{1} << 16); s += 2) {
            // s * 10^p / 2^18 = s * 5^18 * 10^(p - 18), and s * 5^18 < 2^64.
            const double value = nearest(std::to_string(s * 3814697265625ULL) + "e" + std::to_string(p - 18));
            if (static_cast<long double>(value) / calc::power_of_ten(p)
                == std::ldexp(static_cast<long double>(s), -18))
                values.push_back(value);
        }
    }
    return values;
}

// Where the scientific form's second digit rounds: d.d5 * 10^e.
std::vector<double> scientific_rounding_points()
{
    std::vector<double> values;
    for (int e = 35; e <= 308; ++e)
        for (int digits = 10; digits <= 99; ++digits)
            values.push_back(nearest(std::to_string(digits) + "5e" + std::to_string(e - 2)));
    return values;
}

std::vector<double> powers_of_ten()
{
    std::vector<double> values;
    for (int k = -330; k <= 310; ++k)
        values.push_back(nearest("1e" + std::to_string(k)));
    return values;
}

std::vector<double> powers_of_two()
{
    std::vector<double> values;
    for (int k = -1074; k <= 1023; ++k)
        values.push_back(std::ldexp(1.0, k));
    return values;
}

std::vector<double> limits_of_doubles()
{
    return {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), from_bits(0x000FFFFFFFFFFFFFULL), 0x1p120, 0x1p50};
}

std::vector<double> subnormals()
{
    std::mt19937_64 random(1074);
    std::vector<double> values;
    for (std::uint64_t k = 1; k <= 1000; ++k)
        values.push_back(from_bits(k));
    for (int i = 0; i < 1000; ++i)
        values.push_back(from_bits(random() & 0x000FFFFFFFFFFFFFULL));
    return values;
}

std::vector<double> zeros_infinities_and_nans()
{
    return {0.0, infinity, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::signaling_NaN(), from_bits(0x7FF0000000000001ULL),
        from_bits(0xFFF8000000000000ULL), from_bits(0x7FFFFFFFFFFFFFFFULL)};
}

using ValueFamily = std::vector<double> (*)();

// ------------------------------------------------------------- edge texts --

// Texts around the 19 significant digits that a 64-bit whole number holds.
std::vector<std::string> digit_count_edges()
{
    std::vector<std::string> texts;
    const std::vector<std::string> digit_strings{"9999999999999999999", "99999999999999999999",
        "1000000000000000000", "10000000000000000000", "18446744073709551615", "18446744073709551616",
        "1844674407370955161", "9223372036854775807", "9223372036854775808", "1234567890123456789",
        "12345678901234567890", "100000000000000000000000001", "57435575300000000000", "1"};
    for (const std::string &digits : digit_strings) {
        for (std::size_t point = 0; point <= digits.size(); ++point) {
            const std::string with_point = digits.substr(0, point) + "." + digits.substr(point);
            for (const std::string &text : {digits, with_point}) {
                for (const std::string prefix : {"", "-", " +", "000", "-0.000", "0"}) {
                    if (prefix.find('.') != std::string::npos && text.find('.') != std::string::npos)
                        continue;
                    for (const std::string suffix : {"", "0", "00", "e0", "e-5", "E+22", "e308", "e-330",
                             "e-4951", "e4932", "e1000000000"})
                        texts.push_back(prefix + text + suffix);
                }
            }
        }
    }
    return texts;
}

std::vector<std::string> limits_and_refusals()
{
    std::vector<std::string> texts{"", " ", "+", "-", ".", "-.", "e", ".e", ".E5", "E5", "-E-5", "5.", ".5",
        "-0", "-0.0e-999", "0e99999999999999999999999", "1e-99999999999999999999999", "1e400", "-1e400",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-400",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "1189731495357231765e4913",
        "1189731495357231765e4914", "12,5", "16.67 ", "1e", "1e+", "1e-x", "12a", "1.2.3", "+-1", "\t1",
        "- 1", "1ё", "１", "1\u200F", "1\xFF", " 1 ", "0x10", "inf", "nan", "1e5.", "1..", "..1", "1e5e5",
        "++1", "--1", "1-", "1+", "+.", "-.e1", "00000000000000000000000000000000000001",
        "0.00000000000000000000000000000000000001", "57.4355753", "82.6104368645244445830695e10"};
    texts.emplace_back(std::string("12\0"
                                   "3",
        4));
    texts.push_back(std::string(9999, '0') + "1");
    texts.push_back(std::string(9999, ' ') + "7");
    texts.push_back("." + std::string(9998, '0') + "1");
    texts.push_back(std::string(4000, '9') + "e-3990");
    texts.push_back(std::string(10000, '9'));
    texts.push_back(std::string(5000, '1') + "e-4990");
    texts.push_back(std::string(10000, '1') + "x");
    texts.push_back("1." + std::string(1'000'010, '0') + "e1000000");
    texts.push_back("." + std::string(1'000'005, '0') + "1e1000000");
    texts.push_back("-0." + std::string(999'999, '0') + "7e999990");
    return texts;
}

using TextFamily = std::vector<std::string> (*)();

// ----------------------------------------------------------- random inputs --

// Values of every kind: any bit pattern; any double of the magnitudes sums of
// money have; the neighbours of a rounding point of the hundredths, of the
// 17 digits or of the scientific form's second digit.
class ValueSource {
public:
    double next()
    {
        const std::uint64_t choice = random_() % 8;
        switch (choice) {
        case 0:
        case 1:
            return from_bits(random_());
        case 2:
        case 3: { // 2^-12 to 2^60, either sign
            const std::uint64_t biased = 1023 - 12 + random_() % 73;
            return from_bits((random_() & 0x800FFFFFFFFFFFFFULL) | biased << 52);
        }
        case 4:
        case 5: { // (n + 1/2) / 100 for n of 1 to 17 digits, a few units in the last place away
            const std::uint64_t n = random_() % powers_[1 + random_() % 17];
            return neighbour((static_cast<double>(n) + 0.5) / 100, 6);
        }
        case 6: { // (k + 1/2) * 10^(e - 17), k of 17 digits
            const double k = static_cast<double>(100000000000000000ULL + random_() % 900000000000000000ULL);
            return neighbour((k + 0.5) * std::pow(10.0, static_cast<int>(random_() % 320) - 20 - 17), 6);
        }
        default: { // (d + 1/2) * 10^(e - 1), d.d from 1.0 to 9.9, from 2^120 on
            const double digits = static_cast<double>(10 + random_() % 90);
            return neighbour((digits + 0.5) * std::pow(10.0, static_cast<int>(random_() % 274) + 35 - 2), 6);
        }
        }
    }

private:
    // The value moved up to `most` units in the last place either way, with
    // either sign.
    double neighbour(double value, int most)
    {
        const auto steps = static_cast<int>(random_() % static_cast<std::uint64_t>(2 * most + 1)) - most;
        for (int i = 0; i < steps; ++i)
            value = std::nextafter(value, infinity);
        for (int i = 0; i > steps; --i)
            value = std::nextafter(value, -infinity);
        return (random_() & 1U) != 0 ? -value : value;
    }

    std::mt19937_64 random_{20240601};
    const std::uint64_t powers_[18]{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
        10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000,
        10000000000000000, 100000000000000000};
};

// Texts of every kind: the numbers a table holds; any digits with or without
// a point and an exponent, around the 19 digits a 64-bit whole number
// holds; now and then an invalid character.
class TextSource {
public:
    std::string next()
    {
        std::string text;
        if (random_() % 4 == 0) { // a double written with 1 to 21 significant digits
            const double value = from_bits(random_() % 2 == 0
                    ? random_()
                    : (random_() & 0x800FFFFFFFFFFFFFULL) | (1023 - 30 + random_() % 100) << 52);
            char written[64];
            std::snprintf(written, sizeof written, "%.*g", static_cast<int>(1 + random_() % 21), value);
            text = written;
        } else {
            text.append(random_() % 8 == 0 ? random_() % 3 : 0, ' ');
            const std::uint64_t sign = random_() % 4;
            if (sign < 2)
                text += sign == 0 ? '-' : '+';
            text.append(random_() % 6 == 0 ? random_() % 4 : 0, '0');
            append_digits(text, random_() % 23);
            if (random_() % 2 == 0) {
                text += '.';
                text.append(random_() % 6 == 0 ? random_() % 6 : 0, '0');
                append_digits(text, random_() % 23);
            }
            if (random_() % 3 == 0) {
                text += random_() % 2 == 0 ? 'e' : 'E';
                const std::uint64_t exponent_sign = random_() % 3;
                if (exponent_sign < 2)
                    text += exponent_sign == 0 ? '-' : '+';
                append_digits(text, random_() % 8 == 0 ? random_() % 9 : 1 + random_() % 3);
            }
        }
        if (random_() % 16 == 0 && !text.empty()) // an invalid character somewhere
            text[random_() % text.size()] = " .+-eE,x\0"[random_() % 9];
        return text;
    }

private:
    void append_digits(std::string &text, std::uint64_t count)
    {
        for (std::uint64_t i = 0; i < count; ++i)
            text += static_cast<char>('0' + random_() % 10);
    }

    std::mt19937_64 random_{19};
};

// How many random inputs each test compares.
constexpr long long random_values = 10'000'000;
constexpr long long random_texts = 2'000'000;

} // namespace

Q_DECLARE_METATYPE(ValueFamily)
Q_DECLARE_METATYPE(TextFamily)

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void valuesAtTheEdgesAreWrittenAsBefore_data();
    void valuesAtTheEdgesAreWrittenAsBefore();
    void textsAtTheEdgesAreReadAsBefore_data();
    void textsAtTheEdgesAreReadAsBefore();

    void randomValuesAreWrittenAsBefore();
    void randomTextsAreReadAsBefore();
};

void TestNumberText::valuesAtTheEdgesAreWrittenAsBefore_data()
{
    QTest::addColumn<ValueFamily>("family");
    QTest::addColumn<int>("steps"); // neighbours each way

    QTest::newRow("hundredths rounding points below 1000") << ValueFamily(rounding_points_below_1000) << 3;
    QTest::newRow("hundredths rounding points at powers of ten and of two")
        << ValueFamily(rounding_points_at_decades_and_binades) << 8;
    QTest::newRow("rounding points of the 17 digits") << ValueFamily(first_stage_rounding_points) << 8;
    QTest::newRow("exact ties of the 17 digits") << ValueFamily(exact_ties_of_the_17_digits) << 2;
    QTest::newRow("rounding points of the scientific form") << ValueFamily(scientific_rounding_points) << 3;
    QTest::newRow("powers of ten") << ValueFamily(powers_of_ten) << 16;
    QTest::newRow("powers of two") << ValueFamily(powers_of_two) << 16;
    QTest::newRow("limits of doubles and of the forms") << ValueFamily(limits_of_doubles) << 4096;
    QTest::newRow("subnormals") << ValueFamily(subnormals) << 3;
    QTest::newRow("zeros, infinities and NaNs") << ValueFamily(zeros_infinities_and_nans) << 64;
}

void TestNumberText::valuesAtTheEdgesAreWrittenAsBefore()
{
    QFETCH(ValueFamily, family);
    QFETCH(int, steps);

    Mismatches mismatches;
    for (const double value : family())
        compare_writing_around(value, steps, mismatches);
    QVERIFY2(mismatches.none(), mismatches.report().c_str());
}

void TestNumberText::textsAtTheEdgesAreReadAsBefore_data()
{
    QTest::addColumn<TextFamily>("family");

    QTest::newRow("around 19 significant digits") << TextFamily(digit_count_edges);
    QTest::newRow("limits, refusals and long texts") << TextFamily(limits_and_refusals);
}

void TestNumberText::textsAtTheEdgesAreReadAsBefore()
{
    QFETCH(TextFamily, family);

    Mismatches mismatches;
    for (const std::string &text : family())
        compare_reading(text, mismatches);
    QVERIFY2(mismatches.none(), mismatches.report().c_str());
}

void TestNumberText::randomValuesAreWrittenAsBefore()
{
    ValueSource values;
    Mismatches mismatches;
    for (long long i = 0; i < random_values; ++i)
        compare_writing(values.next(), mismatches, Forms::Padded);
    QVERIFY2(mismatches.none(), mismatches.report().c_str());
}

void TestNumberText::randomTextsAreReadAsBefore()
{
    TextSource texts;
    Mismatches mismatches;
    for (long long i = 0; i < random_texts; ++i)
        compare_reading(texts.next(), mismatches);
    QVERIFY2(mismatches.none(), mismatches.report().c_str());
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
