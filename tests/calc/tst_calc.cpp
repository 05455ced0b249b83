#include "calc/extended_precision.h"
#include "calc/message_text.h"
#include "calc/number_text.h"
#include "calc/tax_computation.h"
#include "calc/utf8.h"

#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using calc::ArithmeticError;
using Kind = ArithmeticError::Kind;

Q_DECLARE_METATYPE(ArithmeticError::Kind)

namespace {

// The twenty texts of one run, the seven inputs (S, pz, n, w, K, y3, y4) and
// then the thirteen rates, as the input and rate table windows start out.
QByteArrayList design_defaults()
{
    return {"1000000", "80", "8", "3000", "200000", "10000", "8000", "16.67", "2.5", "1.5", "29", "3.6",
        "5.4", "1.5", "1", "12", "10", "2", "5", "35"};
}

enum Field { S, pz, n, w, K, y3, y4 };
constexpr int rate(int number)
{
    return y4 + number;
}

QByteArrayList defaults_with(std::initializer_list<std::pair<int, QByteArray>> changes)
{
    QByteArrayList texts = design_defaults();
    for (const auto &[field, text] : changes)
        texts[field] = text;
    return texts;
}

QByteArrayList with_all_rates(QByteArrayList texts, const QByteArray &text)
{
    for (int number = 1; number <= 13; ++number)
        texts[rate(number)] = text;
    return texts;
}

calc::InputTexts inputs_of(const QByteArrayList &texts)
{
    calc::InputTexts inputs;
    for (std::size_t i = 0; i < calc::input_count; ++i)
        inputs[i] = texts[static_cast<int>(i)].toStdString();
    return inputs;
}

calc::RateTexts rates_of(const QByteArrayList &texts)
{
    calc::RateTexts rates;
    for (std::size_t i = 0; i < calc::rate_count; ++i)
        rates[i] = texts[static_cast<int>(calc::input_count + i)].toStdString();
    return rates;
}

// What a run delivered, and the arithmetic error that stopped it, if any.
struct Run {
    std::vector<std::size_t> positions;
    std::vector<double> values;
    std::optional<Kind> stopped_by;
    QByteArray message;
    // Where the error says the run stopped.
    std::size_t stopped_at = calc::no_position;
    std::size_t field_index = calc::no_field;

    QByteArray text_at(std::size_t position) const
    {
        return QByteArray::fromStdString(calc::format_number(values.at(position - 1)));
    }
};

Run run_with(const QByteArrayList &texts)
{
    Run run;
    try {
        calc::compute(inputs_of(texts), rates_of(texts), [&run](std::size_t position, double value) {
            run.positions.push_back(position);
            run.values.push_back(value);
        });
    } catch (const ArithmeticError &error) {
        run.stopped_by = error.kind();
        run.message = error.what();
        run.stopped_at = error.position();
        run.field_index = error.field_index();
    }
    return run;
}

// The delivered positions as "1 2 3 ...", readable when a comparison fails.
QByteArray listed(const std::vector<std::size_t> &positions)
{
    QByteArrayList texts;
    for (const std::size_t position : positions)
        texts << QByteArray::number(static_cast<qulonglong>(position));
    return texts.join(' ');
}

QByteArray positions_up_to(std::size_t last)
{
    std::vector<std::size_t> positions;
    for (std::size_t position = 1; position <= last; ++position)
        positions.push_back(position);
    return listed(positions);
}

QByteArray error_name(std::optional<Kind> kind)
{
    if (!kind)
        return "no error";
    switch (*kind) {
    case Kind::Overflow:
        return "Overflow";
    case Kind::DivisionByZero:
        return "DivisionByZero";
    case Kind::InvalidOperation:
        return "InvalidOperation";
    }
    return "unknown";
}

// QCOMPARE on doubles is fuzzy; this text shows every bit and tells -0 from 0.
QByteArray exact(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The position first_invalid_position reports, 0 for a valid text.
int reported_position(const QByteArray &text)
{
    return static_cast<int>(calc::first_invalid_position(text.toStdString()).value_or(0));
}

QByteArray repeated(char c, int count)
{
    return QByteArray(count, c);
}

} // namespace

class TestCalc : public QObject {
    Q_OBJECT

private slots:
    void powersOfTenAreTheNearestExtendedValues();

    void utf8Sequences_data();
    void utf8Sequences();

    void readsValidNumberTexts_data();
    void readsValidNumberTexts();
    void rejectsInvalidNumberTexts_data();
    void rejectsInvalidNumberTexts();
    void quotedTextEscapesWhatUnicodeLeavesUnseen();
    void textsTooLargeOverflow_data();
    void textsTooLargeOverflow();

    void writesNumberTexts_data();
    void writesNumberTexts();
    void documentNumberTexts_data();
    void documentNumberTexts();
    void documentNumbersInSentences_data();
    void documentNumbersInSentences();
    void writesNumberTextsInPlace_data();
    void writesNumberTextsInPlace();

    void designDefaultsGiveTheWorkedExample();
    void awkwardFiguresGiveExactValues();
    void evaluationOrderShowsInTheLastBit_data();
    void evaluationOrderShowsInTheLastBit();
    void zeroValueAddedTaxRate();
    void smallRevenueGivesNegativeFinancialResult();
    void intermediateBeyondDoubleRangeDoesNotTrap();
    void arithmeticErrorsStopTheRun_data();
    void arithmeticErrorsStopTheRun();
    void invalidTextRefusesTheRun_data();
    void invalidTextRefusesTheRun();
    void overflowingTextRefusesTheRun_data();
    void overflowingTextRefusesTheRun();

    void errorBoxTextEndsMessagesWithAPoint_data();
    void errorBoxTextEndsMessagesWithAPoint();
};

void TestCalc::powersOfTenAreTheNearestExtendedValues()
{
    // The C library's reader rounds correctly, which makes it a fair judge here.
    for (int power = 0; power <= calc::largest_finite_power_of_ten + 1; ++power) {
        const std::string text = "1e" + std::to_string(power);
        QVERIFY2(calc::power_of_ten(power) == std::strtold(text.c_str(), nullptr), text.c_str());
    }
    QVERIFY(std::isinf(calc::power_of_ten(calc::largest_finite_power_of_ten + 1)));
}

void TestCalc::readsValidNumberTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole number") << QByteArray("1000000") << 1000000.0;
    QTest::newRow("decimal") << QByteArray("16.67") << 16.67;
    QTest::newRow("leading spaces") << QByteArray("   16.67") << 16.67;
    QTest::newRow("plus sign") << QByteArray("+2.5") << 2.5;
    QTest::newRow("minus sign after spaces") << QByteArray("  -3.5") << -3.5;
    QTest::newRow("negative zero keeps its sign") << QByteArray("-0") << -0.0;
    QTest::newRow("point at the end") << QByteArray("5.") << 5.0;
    QTest::newRow("point at the start") << QByteArray(".5") << 0.5;
    QTest::newRow("lone point") << QByteArray(".") << 0.0;
    QTest::newRow("point and exponent") << QByteArray(".e5") << 0.0;
    QTest::newRow("point and capital exponent") << QByteArray(".E5") << 0.0;
    QTest::newRow("exponent alone") << QByteArray("E5") << 0.0;
    QTest::newRow("exponent") << QByteArray("1.5E3") << 1500.0;
    QTest::newRow("negative exponent") << QByteArray("2e-2") << 0.02;
    QTest::newRow("signed exponent") << QByteArray("-1e+2") << -100.0;
    // Gathered and divided in extended precision, then rounded again to a
    // double: one unit in the last place below the nearest double 0x1.cb7c0ee723903p+5.
    QTest::newRow("rounded twice") << QByteArray("57.4355753") << 0x1.cb7c0ee723902p+5;
    // 24 digits: once the whole number passes 2^64, each step v * 10 + digit
    // is rounded to extended precision.
    QTest::newRow("more digits than extended holds")
        << QByteArray("82.6104368645244445830695e10") << 0x1.80af509c0a7d2p+39;
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308")
                                    << std::numeric_limits<double>::max();
    QTest::newRow("smallest subnormal")
        << QByteArray("4.9406564584124654e-324") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("underflow reads as zero") << QByteArray("1e-400") << 0.0;
    QTest::newRow("huge negative exponent") << QByteArray("1e-99999999999999999999999") << 0.0;
    QTest::newRow("zero with huge exponent") << QByteArray("0e99999999999999999999999") << 0.0;
    QTest::newRow("9999 zeros then a one") << repeated('0', 9999) + "1" << 1.0;
    QTest::newRow("9999 spaces then a seven") << repeated(' ', 9999) + "7" << 7.0;
    QTest::newRow("one at the 9999th place") << "." + repeated('0', 9998) + "1" << 0.0;
    QTest::newRow("4000 nines scaled down") << repeated('9', 4000) + "e-3990" << 1e10;
}

void TestCalc::readsValidNumberTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);

    QCOMPARE(exact(calc::parse_number(text.toStdString())), exact(expected));
    QCOMPARE(reported_position(text), 0);
}

void TestCalc::rejectsInvalidNumberTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("quoted"); // the text as the message shows it

    const auto row = [](const char *name, const QByteArray &text, int position, const QByteArray &quoted) {
        QTest::newRow(name) << text << position << quoted;
    };
    const auto plain = [&row](const char *name, const QByteArray &text, int position) {
        row(name, text, position, text);
    };

    plain("comma as decimal separator", "12,5", 3);
    plain("space after the number", "16.67 ", 6);
    plain("empty", "", 1);
    plain("only spaces", "   ", 4);
    plain("only a sign", "+", 2);
    plain("spaces and a sign", "  -", 4);
    plain("exponent without digits", "1e", 3);
    plain("exponent with only a sign", "1e+", 4);
    plain("letter in the exponent", "1e-x", 4);
    plain("letter after digits", "12a", 3);
    plain("second point", "1.2.3", 4);
    plain("two signs", "+-1", 2);
    row("tab is not a space", "\t1", 1, "\\u00091");
    plain("space after the sign", "- 1", 2);
    plain("Cyrillic letter", "1ё", 2);
    plain("fullwidth digit", "１", 1);
    plain("10000 digits then a letter", repeated('1', 10000) + "x", 10001);

    // Control and invisible characters are shown escaped, and the message
    // goes on after them.
    row("NUL",
        QByteArray("12\0"
                   "3",
            4),
        3, "12\\u00003");
    row("NUL first", QByteArray("\0", 1), 1, "\\u0000");
    row("right-to-left mark", "12\u200F", 3, "12\\u200F");
    row("zero width space", "1\u200B000", 2, "1\\u200B000");
    row("byte order mark", "\uFEFF5", 1, "\\uFEFF5");
    row("bidi override", "5\u202E01", 2, "5\\u202E01");
    row("bidi isolate", "5\u2066", 2, "5\\u2066");
    row("soft hyphen", "1\u00AD5", 2, "1\\u00AD5");
    row("line separator", "1\u20282", 2, "1\\u20282");
    row("carriage return and line feed", "1\r\n2", 2, "1\\u000D\\u000A2");
    row("delete", "1\x7F", 2, "1\\u007F");
    row("C1 control", "1\u0085", 2, "1\\u0085");
    row("language tag beyond the BMP", "1\U000E0001", 2, "1\\U000E0001");
    row("byte that is no UTF-8",
        "1\xFF"
        "2",
        2, "1\\xFF2");
    row("cut UTF-8 sequence", "1\xD0", 2, "1\\xD0");
    row("encoded surrogate", "1\xED\xA0\x80", 2, "1\\xED\\xA0\\x80");
    // Visible characters stay as they are.
    plain("no-break space is visible",
        "1\u00A0"
        "000",
        2);
    plain("backslash", "1\\u200F", 2);
    plain("emoji", "5\U0001F600", 2);
}

void TestCalc::rejectsInvalidNumberTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(QByteArray, quoted);

    QCOMPARE(reported_position(text), position);
    try {
        calc::parse_number(text.toStdString());
        QFAIL("the text was read as a number");
    } catch (const calc::InvalidNumberText &error) {
        QCOMPARE(error.position(), static_cast<std::size_t>(position));
        QCOMPARE(QByteArray(error.what()),
            "Неверное число \"" + quoted + "\": ошибка в символе " + QByteArray::number(position));
        QVERIFY(error.field().empty());
        QCOMPARE(error.field_index(), calc::InvalidNumberText::no_field);
    }
}

// What Unicode counts as a control, a format character or a line or
// paragraph separator is shown escaped; every other assigned character is
// shown as it is.
void TestCalc::quotedTextEscapesWhatUnicodeLeavesUnseen()
{
    QStringList wrong;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_NotAssigned)
            continue;
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        const auto utf16 = QChar::fromUcs4(c);
        const std::string text = QStringView(utf16).toUtf8().toStdString();
        const QByteArray shown = QByteArray::fromStdString(calc::quoted_in_message(text));
        const QByteArray escape = c <= 0xFFFF
            ? "\\u" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0')
            : "\\U" + QByteArray::number(uint(c), 16).toUpper().rightJustified(8, '0');
        if (shown != (hidden ? escape : QByteArray::fromStdString(text)))
            wrong << QStringLiteral("U+%1 shown as %2")
                         .arg(uint(c), 4, 16, QChar(u'0'))
                         .arg(QString::fromUtf8(shown));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(QStringLiteral(", "))));
}

void TestCalc::textsTooLargeOverflow_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("1E400") << QByteArray("1E400");
    QTest::newRow("negative") << QByteArray("-1e400");
    QTest::newRow("just above the largest double") << QByteArray("1.7976931348623159e308");
    QTest::newRow("huge exponent") << QByteArray("1e99999999999999999999999");
    QTest::newRow("10000 nines") << repeated('9', 10000);
    // The digits alone overflow extended precision before the exponent
    // would bring them back into range.
    QTest::newRow("digits beyond extended range") << repeated('1', 5000) + "e-4990";
}

void TestCalc::textsTooLargeOverflow()
{
    QFETCH(QByteArray, text);

    try {
        calc::parse_number(text.toStdString());
        QFAIL("the text was read as a number");
    } catch (const ArithmeticError &error) {
        QCOMPARE(error.kind(), Kind::Overflow);
        QCOMPARE(QByteArray(error.what()), QByteArray("Floating point overflow"));
    }
}

// Number texts as documents write them: digit groups set apart by no-break
// spaces, the decimal comma; nothing else changes.
void TestCalc::documentNumberTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("padded, grouped") << QByteArray("  374448.13") << QStringLiteral("374\u00A0448,13");
    QTest::newRow("negative zero") << QByteArray("     -0.00") << QStringLiteral("-0,00");
    QTest::newRow("scientific") << QByteArray(" 1.3E+0036") << QStringLiteral("1,3E+0036");
    QTest::newRow("three digits, no group") << QByteArray("999.99") << QStringLiteral("999,99");
    QTest::newRow("a whole number") << QByteArray("1000") << QStringLiteral("1\u00A0000");
    QTest::newRow("a negative million")
        << QByteArray("-2432376.00") << QStringLiteral("-2\u00A0432\u00A0376,00");
    QTest::newRow("no number") << QByteArray("нет данных") << QStringLiteral("нет данных");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestCalc::documentNumberTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(calc::document_number_text(text.toStdString())), written);
}

// The numbers with decimals in a sentence are written so; years, counts and
// numbers inside longer words are not.
void TestCalc::documentNumbersInSentences_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("written");
    QTest::newRow("a result over a year")
        << QStringLiteral("финансовый результат (поз. 22): 2023 г. -2432376.00 за 3 мес.")
        << QStringLiteral("финансовый результат (поз. 22): 2023 г. -2\u00A0432\u00A0376,00 за 3 мес.");
    QTest::newRow("a share and its threshold") << QStringLiteral("доля вычетов 89.50 % (порог 89 %)")
                                               << QStringLiteral("доля вычетов 89,50 % (порог 89 %)");
    QTest::newRow("at both ends") << QStringLiteral("12345.5 и 0.25")
                                  << QStringLiteral("12\u00A0345,5 и 0,25");
    QTest::newRow("a version, not a number") << QStringLiteral("ред. 1.2.3") << QStringLiteral("ред. 1.2.3");
    QTest::newRow("inside a word") << QStringLiteral("x1.50 и 1.50x и ст.13")
                                   << QStringLiteral("x1.50 и 1.50x и ст.13");
}

void TestCalc::documentNumbersInSentences()
{
    QFETCH(QString, sentence);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(calc::document_numbers_in(sentence.toStdString())), written);
}

void TestCalc::writesNumberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no padding needed") << 1000000.0 << QByteArray("1000000.00");
    QTest::newRow("padded to ten") << 5.15 << QByteArray("      5.15");
    QTest::newRow("zero") << 0.0 << QByteArray("      0.00");
    QTest::newRow("stored just below a half cent") << 0.015 << QByteArray("      0.02");
    QTest::newRow("0.045") << 0.045 << QByteArray("      0.05");
    QTest::newRow("exact half cent rounds up") << 0.125 << QByteArray("      0.13");
    QTest::newRow("carry into the units") << 0.995 << QByteArray("      1.00");
    QTest::newRow("1.005 stays below") << 1.005 << QByteArray("      1.00");
    QTest::newRow("2.675 stays below") << 2.675 << QByteArray("      2.67");
    QTest::newRow("negative") << -2.675 << QByteArray("     -2.67");
    QTest::newRow("negative rounding to zero") << -0.001 << QByteArray("     -0.00");
    QTest::newRow("negative zero") << -0.0 << QByteArray("     -0.00");
    QTest::newRow("smallest subnormal")
        << std::numeric_limits<double>::denorm_min() << QByteArray("      0.00");
    QTest::newRow("longer text is not cut") << 99999999.995 << QByteArray("100000000.00");
    QTest::newRow("negative longer text") << -12345678901.5 << QByteArray("-12345678901.50");
    QTest::newRow("half cent at the 17th place") << 1000000000000000.125 << QByteArray("1000000000000000.13");
    QTest::newRow("eighteen significant digits")
        << 123456789012345678.0 << QByteArray("123456789012345680.00");
    QTest::newRow("later places count as zero")
        << 0x1p100 << QByteArray("1267650600228229400000000000000.00");
    // Divided by 10^19 in extended precision, the digits come out one unit
    // lower in the 17th place than the exact ones (...364400).
    QTest::newRow("extended division") << 92375607052651364352.0 << QByteArray("92375607052651364300.00");
    // Divided by 10^27 this is 990529251098632812.5 / 10^17 exactly: the tie
    // goes to the even digit.
    QTest::newRow("tie at the 17th place")
        << 0x1.000bba37ce6a5p+93 << QByteArray("9905292510986328120000000000.00");
    QTest::newRow("just below 2^120")
        << 0x1.fffffffffffffp119 << QByteArray("1329227995784915725000000000000000000.00");
    QTest::newRow("2^120") << 0x1p120 << QByteArray(" 1.3E+0036");
    QTest::newRow("-2^120") << -0x1p120 << QByteArray("-1.3E+0036");
    QTest::newRow("second digit rounds up") << 1.25e40 << QByteArray(" 1.3E+0040");
    QTest::newRow("second digit stays") << 1.249e40 << QByteArray(" 1.2E+0040");
    QTest::newRow("carry into the exponent") << 9.96e40 << QByteArray(" 1.0E+0041");
    QTest::newRow("negative carry into the exponent") << -9.96e40 << QByteArray("-1.0E+0041");
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << QByteArray(" 1.8E+0308");
    QTest::newRow("longest text: negative, just below 2^120")
        << -0x1.fffffffffffffp119 << QByteArray("-1329227995784915725000000000000000000.00");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("       NAN");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("       INF");
    QTest::newRow("negative infinity")
        << -std::numeric_limits<double>::infinity() << QByteArray("      -INF");
}

void TestCalc::writesNumberTexts()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);

    QCOMPARE(QByteArray::fromStdString(calc::format_number(value)), text);
}

void TestCalc::writesNumberTextsInPlace_data()
{
    writesNumberTexts_data();
}

// The same texts written into a buffer and appended to one, padded and bare.
void TestCalc::writesNumberTextsInPlace()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);

    QVERIFY(text.size() <= static_cast<qsizetype>(calc::longest_number_text));
    char buffer[calc::longest_number_text + 1];
    buffer[calc::longest_number_text] = '#';
    const char *end = calc::write_number(buffer, value);
    QCOMPARE(QByteArray(buffer, end - buffer), text);
    end = calc::write_number(buffer, value, calc::Padding::None);
    QCOMPARE(QByteArray(buffer, end - buffer), text.trimmed());
    QCOMPARE(buffer[calc::longest_number_text], '#');

    std::string appended = "12;";
    calc::append_number(appended, value);
    calc::append_number(appended, value, calc::Padding::None);
    QCOMPARE(QByteArray::fromStdString(appended), "12;" + text + text.trimmed());
}

void TestCalc::designDefaultsGiveTheWorkedExample()
{
    const QByteArrayList expected{"1000000.00", " 166700.00", " 800000.00", " 133360.00", "  33340.00",
        " 833300.00", "  20832.50", "  12499.50", "  24000.00", "   6960.00", "    864.00", "   1296.00",
        "    360.00", "    240.00", "   2880.00", "   1666.67", "  10000.00", "    333.33", "   8000.00",
        "    400.00", " 740619.17", "  79208.00", "  27722.80", "  51485.20", " 374448.13", "     37.44",
        "      5.15"};

    const Run run = run_with(design_defaults());

    QCOMPARE(error_name(run.stopped_by), error_name(std::nullopt));
    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    for (std::size_t position = 1; position <= calc::result_count; ++position)
        QCOMPARE(run.text_at(position), expected[static_cast<int>(position - 1)]);
}

void TestCalc::awkwardFiguresGiveExactValues()
{
    // Worked out separately in exact rational arithmetic, rounding every
    // operation to a 64-bit significand and every stored result to a double.
    const double expected[calc::result_count]{0x1.2d687e3d70a3dp+20, 0x1.91f53bcf4623dp+17,
        0x1.d4636804577d9p+19, 0x1.3852422f21c34p+17, 0x1.668be68091824p+15, 0x1.f653ad870fbebp+19,
        0x1.7cf6f64a93edap+14, 0x1.ebe0e34320360p+13, 0x1.b6dc570a3d70ap+15, 0x1.fed577bf1e8e6p+13,
        0x1.faf8cd67fd3f5p+10, 0x1.801744651f3e8p+11, 0x1.be95abb8800ebp+9, 0x1.214c06961c369p+9,
        0x1.bde1e9d7342edp+12, 0x1.08eaee12bb7cdp+13, 0x1.81cd5c28f5c29p+13, 0x1.c6bb85c3b22a4p+10,
        0x1.de651eb851eb8p+12, 0x1.95add052934acp+8, 0x1.c6748ef6eaa42p+19, 0x1.3689a42437396p+16,
        0x1.bb72a1b0a4e05p+14, 0x1.8f59f7701c02ap+15, 0x1.c78ed22788282p+18, 0x1.2e494e8860d2ap+5,
        0x1.08fd8db83bc45p+2};

    const Run run =
        run_with({"1234567.89", "77.7", "13", "4321.09", "987654.32", "12345.67", "7654.32", "16.67", "2.37",
            "1.53", "29.1", "3.61", "5.47", "1.59", "1.03", "12.7", "10.3", "2.21", "5.3", "35.7"});

    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    for (std::size_t position = 1; position <= calc::result_count; ++position)
        QCOMPARE(exact(run.values[position - 1]), exact(expected[position - 1]));
}

void TestCalc::evaluationOrderShowsInTheLastBit_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("expected");

    // Each value is one unit in the last place away from what the wrong
    // order of operations gives.
    QTest::newRow("rate step multiplies before dividing by 100")
        << defaults_with({{S, "914.47"}, {rate(1), "840"}}) << 2 << 0x1.e018c49ba5e36p+12;
    QTest::newRow("financial result subtracts left to right")
        << defaults_with({{K, "257.20"}, {y4, "480"}}) << 22 << 0x1.5c0d6d916872dp+16;
    QTest::newRow("tax sum adds left to right")
        << defaults_with({{S, "751.55"}, {n, "29.14"}, {y3, "578.64"}}) << 25 << 0x1.4c9fc4111fc07p+6;
    QTest::newRow("profitability divides before multiplying by 100")
        << defaults_with({{S, "522.1"}, {y3, "440.53"}}) << 27 << -0x1.5a2fef3ec17b5p+12;
}

void TestCalc::evaluationOrderShowsInTheLastBit()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(int, position);
    QFETCH(double, expected);

    const Run run = run_with(texts);

    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    QCOMPARE(exact(run.values.at(static_cast<std::size_t>(position) - 1)), exact(expected));
}

void TestCalc::zeroValueAddedTaxRate()
{
    const Run run = run_with(defaults_with({{rate(1), "0"}}));

    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    QCOMPARE(run.text_at(2), QByteArray("      0.00")); // x1
    QCOMPARE(run.text_at(4), QByteArray("      0.00")); // x2
    QCOMPARE(run.text_at(5), QByteArray("      0.00")); // VAT payable
    QCOMPARE(exact(run.values[6 - 1]), exact(1000000.0)); // y equals S
}

void TestCalc::smallRevenueGivesNegativeFinancialResult()
{
    const Run run = run_with(defaults_with({{S, "100000"}}));

    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    QCOMPARE(run.text_at(21), QByteArray(" 121893.92")); // z
    QCOMPARE(run.text_at(22), QByteArray(" -40787.20")); // V
    QCOMPARE(run.text_at(23), QByteArray(" -14275.52")); // profit tax, negative too
    QCOMPARE(run.text_at(24), QByteArray(" -26511.68")); // net profit
    QCOMPARE(run.text_at(25), QByteArray("  32397.01")); // X
    QCOMPARE(run.text_at(26), QByteArray("     32.40")); // N_B
    QCOMPARE(run.text_at(27), QByteArray("    -26.51")); // r
}

void TestCalc::intermediateBeyondDoubleRangeDoesNotTrap()
{
    // S × pz is 1E310 before the division by 100 brings it back.
    const Run run = run_with(defaults_with({{S, "1e200"}, {pz, "1e110"}}));

    QCOMPARE(error_name(run.stopped_by), error_name(std::nullopt));
    QCOMPARE(listed(run.positions), positions_up_to(calc::result_count));
    QCOMPARE(exact(run.values[3 - 1]), exact(1e308));
}

void TestCalc::arithmeticErrorsStopTheRun_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<Kind>("error");
    QTest::addColumn<QByteArray>("message");

    const QByteArray division_by_zero("Floating point division by zero");
    const QByteArray invalid_operation("Invalid floating point operation");
    const QByteArray overflow("Floating point overflow");

    QTest::newRow("revenue 0") << defaults_with({{S, "0"}}) << 25 << Kind::DivisionByZero << division_by_zero;
    QTest::newRow("revenue 0 and no taxes") << with_all_rates(defaults_with({{S, "0"}}), "0") << 25
                                            << Kind::InvalidOperation << invalid_operation;
    QTest::newRow("tiny revenue: tax burden beyond doubles")
        << defaults_with({{S, "1e-310"}}) << 25 << Kind::Overflow << overflow;
    QTest::newRow("direct costs beyond doubles")
        << defaults_with({{S, "1e300"}, {pz, "1e300"}}) << 2 << Kind::Overflow << overflow;
    QTest::newRow("wage fund beyond doubles")
        << defaults_with({{n, "1e200"}, {w, "1e200"}}) << 8 << Kind::Overflow << overflow;
    QTest::newRow("cost of sales sum beyond doubles")
        << defaults_with({{y3, "1.7e308"}, {y4, "1.7e308"}}) << 20 << Kind::Overflow << overflow;
}

void TestCalc::arithmeticErrorsStopTheRun()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(int, delivered);
    QFETCH(Kind, error);
    QFETCH(QByteArray, message);

    const Run run = run_with(texts);

    QCOMPARE(listed(run.positions), positions_up_to(static_cast<std::size_t>(delivered)));
    QCOMPARE(error_name(run.stopped_by), error_name(error));
    QCOMPARE(run.message, message);
    // The error tells the position of the quantity it stopped, the one after
    // the last delivered.
    QCOMPARE(run.stopped_at, static_cast<std::size_t>(delivered + 1));
    QCOMPARE(run.field_index, calc::no_field);
}

void TestCalc::invalidTextRefusesTheRun_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("field_index");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("revenue with a comma")
        << defaults_with({{S, "12,5"}}) << QByteArray("Выручка") << 0 << 3
        << QByteArray("Поле \"Выручка\" содержит неверное число \"12,5\": ошибка в символе 3. "
                      "Десятичный разделитель — точка, а не запятая");
    QTest::newRow("direct costs in words")
        << defaults_with({{pz, "восемьдесят"}}) << QByteArray("% прямых затрат") << 1 << 1
        << QByteArray("Поле \"% прямых затрат\" содержит неверное число \"восемьдесят\": "
                      "ошибка в символе 1");
    QTest::newRow("property with a space after it")
        << defaults_with({{K, "200000 "}}) << QByteArray("Среднегодовая соимость имущества") << 4 << 7
        << QByteArray("Поле \"Среднегодовая соимость имущества\" содержит неверное число "
                      "\"200000 \": ошибка в символе 7");
    QTest::newRow("emptied advertising") << defaults_with({{y4, ""}}) << QByteArray("Реклама") << 6 << 1
                                         << QByteArray("Поле \"Реклама\" не заполнено");
    QTest::newRow("staff count of spaces only")
        << defaults_with({{n, "   "}}) << QByteArray("Численность сотрудников") << 2 << 4
        << QByteArray("Поле \"Численность сотрудников\" не заполнено");
    QTest::newRow("first rate with a space after it")
        << defaults_with({{rate(1), "16.67 "}}) << QByteArray("НДС (ст. 1)") << 7 << 6
        << QByteArray("Поле \"НДС (ст. 1)\" содержит неверное число \"16.67 \": ошибка в символе 6");
    QTest::newRow("seventh rate emptied")
        << defaults_with({{rate(7), ""}}) << QByteArray("Налог в Ф.З. (ст.7)") << 13 << 1
        << QByteArray("Поле \"Налог в Ф.З. (ст.7)\" не заполнено");
    QTest::newRow("eighth rate with a comma, its caption of three lines")
        << defaults_with({{rate(8), "1,5"}})
        << QByteArray("Взнос на нужды образовательных учереждений (ст. 8)") << 14 << 2
        << QByteArray("Поле \"Взнос на нужды образовательных учереждений (ст. 8)\" содержит неверное число "
                      "\"1,5\": ошибка в символе 2. Десятичный разделитель — точка, а не запятая");
    QTest::newRow("last rate with a percent sign")
        << defaults_with({{rate(13), "35%"}}) << QByteArray("Налог на прибыль (ст. 13)") << 19 << 3
        << QByteArray(
               "Поле \"Налог на прибыль (ст. 13)\" содержит неверное число \"35%\": ошибка в символе 3");
    QTest::newRow("inputs come before rates")
        << defaults_with({{rate(1), "x"}, {y4, "8000y"}}) << QByteArray("Реклама") << 6 << 5
        << QByteArray("Поле \"Реклама\" содержит неверное число \"8000y\": ошибка в символе 5");
    QTest::newRow("invalid text before an overflowing one")
        << defaults_with({{S, "1e"}, {pz, "1e400"}}) << QByteArray("Выручка") << 0 << 3
        << QByteArray("Поле \"Выручка\" содержит неверное число \"1e\": ошибка в символе 3");
    QTest::newRow("a comma after the offending character gives no hint")
        << defaults_with({{S, "1a,5"}}) << QByteArray("Выручка") << 0 << 2
        << QByteArray("Поле \"Выручка\" содержит неверное число \"1a,5\": ошибка в символе 2");
    QTest::newRow("NUL in the revenue")
        << defaults_with({{S,
               QByteArray("12\0"
                          "5",
                   4)}})
        << QByteArray("Выручка") << 0 << 3
        << QByteArray("Поле \"Выручка\" содержит неверное число \"12\\u00005\": ошибка в символе 3");
    QTest::newRow("right-to-left mark after a rate")
        << defaults_with({{rate(6), "5.4\u200F"}}) << QByteArray("Налог в ФСС (ст. 6)") << 12 << 4
        << QByteArray(
               "Поле \"Налог в ФСС (ст. 6)\" содержит неверное число \"5.4\\u200F\": ошибка в символе 4");
    QTest::newRow("byte order mark before the overhead")
        << defaults_with({{y3, "\uFEFF10000"}}) << QByteArray("Хозяйственные расходы") << 5 << 1
        << QByteArray(
               "Поле \"Хозяйственные расходы\" содержит неверное число \"\\uFEFF10000\": ошибка в символе 1");
}

void TestCalc::invalidTextRefusesTheRun()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(QByteArray, field);
    QFETCH(int, field_index);
    QFETCH(int, position);
    QFETCH(QByteArray, message);

    bool delivered = false;
    try {
        calc::compute(
            inputs_of(texts), rates_of(texts), [&delivered](std::size_t, double) { delivered = true; });
        QFAIL("the run was not refused");
    } catch (const calc::InvalidNumberText &error) {
        QCOMPARE(QByteArray(error.what()), message);
        QCOMPARE(QByteArray::fromStdString(error.field()), field);
        QCOMPARE(error.field_index(), static_cast<std::size_t>(field_index));
        QCOMPARE(error.position(), static_cast<std::size_t>(position));
    }
    QVERIFY(!delivered);
}

void TestCalc::overflowingTextRefusesTheRun_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<int>("field_index");

    QTest::newRow("revenue") << defaults_with({{S, "1E400"}}) << 0;
    QTest::newRow("advertising") << defaults_with({{y4, "1E400"}}) << 6;
    QTest::newRow("first rate") << defaults_with({{rate(1), "1E400"}}) << 7;
    QTest::newRow("last rate") << defaults_with({{rate(13), "-1e400"}}) << 19;
    QTest::newRow("overflowing text before an invalid one") << defaults_with({{S, "1e400"}, {pz, "x"}}) << 0;
}

void TestCalc::overflowingTextRefusesTheRun()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(int, field_index);

    const Run run = run_with(texts);

    QVERIFY(run.positions.empty());
    QCOMPARE(error_name(run.stopped_by), error_name(Kind::Overflow));
    QCOMPARE(run.message, QByteArray("Floating point overflow"));
    QCOMPARE(run.field_index, static_cast<std::size_t>(field_index));
    QCOMPARE(run.stopped_at, calc::no_position);
}

void TestCalc::errorBoxTextEndsMessagesWithAPoint_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("letter") << QByteArray("Floating point overflow")
                            << QByteArray("Floating point overflow.");
    QTest::newRow("digit") << QByteArray("ошибка в символе 3") << QByteArray("ошибка в символе 3.");
    QTest::newRow("point") << QByteArray("Disk full.") << QByteArray("Disk full.");
    QTest::newRow("hyphen sorts before the point") << QByteArray("x -") << QByteArray("x -");
    QTest::newRow("quote sorts before the point") << QByteArray("\"12,5\"") << QByteArray("\"12,5\"");
    QTest::newRow("tab sorts before the point") << QByteArray("x\t") << QByteArray("x\t");
    QTest::newRow("slash sorts after the point") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("DEL sorts after the point") << QByteArray("a\x7f") << QByteArray("a\x7f.");
    QTest::newRow("Cyrillic letter") << QByteArray("Пароль неверен") << QByteArray("Пароль неверен.");
    QTest::newRow("guillemet") << QByteArray("«x»") << QByteArray("«x».");
    QTest::newRow("character beyond the basic plane")
        << QByteArray("x \xf0\x9f\x98\x80") << QByteArray("x \xf0\x9f\x98\x80.");
    QTest::newRow("empty") << QByteArray() << QByteArray(".");
}

void TestCalc::errorBoxTextEndsMessagesWithAPoint()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(calc::error_box_text(message.toStdString())), text);
}

// The one UTF-8 decoder, on the sequences Unicode calls well formed and on
// each way a sequence can fail.
void TestCalc::utf8Sequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("code_point");
    QTest::addColumn<bool>("text_valid");

    const int valid = int(calc::utf8::Status::valid);
    const int invalid = int(calc::utf8::Status::invalid);
    const int incomplete = int(calc::utf8::Status::incomplete);
    QTest::newRow("ASCII") << QByteArray("A") << valid << 1 << 0x41U << true;
    QTest::newRow("NUL") << QByteArray("\0", 1) << valid << 1 << 0U << true;
    QTest::newRow("smallest two-byte, U+0080") << QByteArray("\xC2\x80") << valid << 2 << 0x80U << true;
    QTest::newRow("Cyrillic Ж") << QByteArray("\xD0\x96") << valid << 2 << 0x416U << true;
    QTest::newRow("largest two-byte, U+07FF") << QByteArray("\xDF\xBF") << valid << 2 << 0x7FFU << true;
    QTest::newRow("smallest three-byte, U+0800")
        << QByteArray("\xE0\xA0\x80") << valid << 3 << 0x800U << true;
    QTest::newRow("just below the surrogates, U+D7FF")
        << QByteArray("\xED\x9F\xBF") << valid << 3 << 0xD7FFU << true;
    QTest::newRow("just above them, U+E000") << QByteArray("\xEE\x80\x80") << valid << 3 << 0xE000U << true;
    QTest::newRow("U+FEFF, the byte order mark")
        << QByteArray("\xEF\xBB\xBF") << valid << 3 << 0xFEFFU << true;
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << valid << 3 << 0xFFFFU << true;
    QTest::newRow("smallest four-byte, U+10000")
        << QByteArray("\xF0\x90\x80\x80") << valid << 4 << 0x10000U << true;
    QTest::newRow("largest, U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << valid << 4 << 0x10FFFFU << true;
    QTest::newRow("a stray continuation") << QByteArray("\x80") << invalid << 1 << 0U << false;
    QTest::newRow("overlong two-byte C0") << QByteArray("\xC0\x80") << invalid << 1 << 0U << false;
    QTest::newRow("overlong two-byte C1") << QByteArray("\xC1\xBF") << invalid << 1 << 0U << false;
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x9F\xBF") << invalid << 1 << 0U << false;
    QTest::newRow("overlong four-byte") << QByteArray("\xF0\x8F\xBF\xBF") << invalid << 1 << 0U << false;
    QTest::newRow("surrogate U+D800") << QByteArray("\xED\xA0\x80") << invalid << 1 << 0U << false;
    QTest::newRow("surrogate U+DFFF") << QByteArray("\xED\xBF\xBF") << invalid << 1 << 0U << false;
    QTest::newRow("above U+10FFFF: F4 90") << QByteArray("\xF4\x90\x80\x80") << invalid << 1 << 0U << false;
    QTest::newRow("above U+10FFFF: F5") << QByteArray("\xF5\x80\x80\x80") << invalid << 1 << 0U << false;
    QTest::newRow("FF") << QByteArray("\xFF") << invalid << 1 << 0U << false;
    QTest::newRow("a continuation missing") << QByteArray("\xD0\x41") << invalid << 1 << 0U << false;
    QTest::newRow("third byte no continuation") << QByteArray("\xE2\x82\x41") << invalid << 1 << 0U << false;
    QTest::newRow("cut after its lead") << QByteArray("\xD0") << incomplete << 1 << 0U << false;
    QTest::newRow("cut after two of three") << QByteArray("\xE2\x82") << incomplete << 2 << 0U << false;
    QTest::newRow("cut after three of four") << QByteArray("\xF0\x9F\x98") << incomplete << 3 << 0U << false;
    QTest::newRow("a surrogate cut short is invalid, not incomplete")
        << QByteArray("\xED\xA0") << invalid << 1 << 0U << false;
    // Whole texts: the eight-byte way over ASCII and the bytes after it.
    QTest::newRow("ASCII, then a bad byte past eight")
        << QByteArray("abcdefghij\xFF") << valid << 1 << 0x61U << false;
    QTest::newRow("ASCII, then Cyrillic past eight")
        << QByteArray("abcdefghij\xD0\x96") << valid << 1 << 0x61U << true;
}

void TestCalc::utf8Sequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, length);
    QFETCH(uint, code_point);
    QFETCH(bool, text_valid);
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const calc::utf8::Sequence sequence = calc::utf8::decode(text);
    QCOMPARE(int(sequence.status), status);
    QCOMPARE(int(sequence.length), length);
    if (status == int(calc::utf8::Status::valid)) {
        QCOMPARE(uint(sequence.code_point), code_point);
        std::string again;
        calc::utf8::append(again, sequence.code_point);
        QCOMPARE(again, std::string(text.substr(0, sequence.length)));
    }
    QCOMPARE(calc::utf8::is_valid(text), text_valid);
}

QTEST_APPLESS_MAIN(TestCalc)

#include "tst_calc.moc"
