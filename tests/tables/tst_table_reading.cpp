// Tables as spreadsheet programs save them: encodings, number fields with
// the decimal comma and digit groups, columns named as the windows name
// them; the rows computed by several threads at once.

#include "child_process.h"
#include "cp1251_bytes.h"
#include "memory_streams.h"
#include "reference_number_text.h"

#include "calc/number_text.h"
#include "files/input_file.h"
#include "tables/column_names.h"
#include "tables/computed_table.h"
#include "tables/number_fields.h"
#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/table_run.h"
#include "tables/table_writers.h"
#include "tables/text_encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct Decoded {
    QByteArray text;
    QString error;
    std::optional<tables::Encoding> encoding;
    std::size_t deciding_line = 0;
};

Decoded decoded(const QByteArray &bytes, std::optional<tables::Encoding> given, qsizetype chunk,
    std::size_t buffer_size, std::size_t read_size)
{
    files::MemorySource raw = memory_source(bytes, chunk);
    tables::DecodingSource source(raw, given, buffer_size);
    Decoded result;
    std::vector<char> buffer(read_size);
    try {
        while (const std::size_t count = source.read(buffer.data(), buffer.size()))
            result.text.append(buffer.data(), static_cast<qsizetype>(count));
    } catch (const files::FileError &error) {
        result.error = QString::fromUtf8(error.what());
    }
    result.encoding = source.encoding();
    result.deciding_line = source.deciding_line();
    return result;
}

QString shown(std::optional<tables::Encoding> encoding)
{
    if (!encoding)
        return QStringLiteral("undecided");
    const std::string_view name = tables::encoding_name(*encoding);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString named(const std::optional<tables::NamedColumn> &column)
{
    if (!column)
        return QStringLiteral("-");
    return QString::fromStdString(tables::column_title(*column));
}

const QByteArray design_row = "1000000;80;8;3000;200000;10000;8000";

} // namespace

class TableReadingTest : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void encodes_back_whatever_the_writes();
    void digit_groups_data();
    void digit_groups();
    void positions_in_the_users_field_data();
    void positions_in_the_users_field();
    void decimal_separator_of_a_field();
    void column_names_data();
    void column_names();
    void look_alikes_data();
    void look_alikes();
    void header_warnings();
    void decimal_separator_decided_by_the_rows_data();
    void decimal_separator_decided_by_the_rows();
    void rows_waiting_for_a_decision_compute_alike();
    void paid_taxes_read_as_their_window_reads_them_data();
    void paid_taxes_read_as_their_window_reads_them();
    void threads_compute_rows_with_one_computer();
    void csv_of_stored_rows_is_the_streamed_csv();
    void whole_table_is_the_streamed_csv_data();
    void whole_table_is_the_streamed_csv();
    void whole_table_refused_as_the_stream_is();
    void whole_table_cancelled();
    void csv_numbers_are_the_texts_of_before_data();
    void csv_numbers_are_the_texts_of_before();
    void no_table_in_a_supported_form_refused_data();
    void no_table_in_a_supported_form_refused();
    void whole_table_cancelled_while_its_pipe_waits_data();
    void whole_table_cancelled_while_its_pipe_waits();
    void whole_table_blank_lines_cost_nothing();
    void whole_table_beyond_memory_refused_before_it_is_read();
};

void TableReadingTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("given"); // "", "utf-8" or "cp1251"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("deciding_line");
    QTest::addColumn<QString>("error");

    const QByteArray cyrillic = "Фирма;S\r\nООО «Луч»;1\r\n";
    QTest::newRow("ASCII decides nothing")
        << QByteArray("a;b\n1;2\n") << "" << QByteArray("a;b\n1;2\n") << "undecided" << 0 << "";
    QTest::newRow("UTF-8") << QByteArray("a\r\nb\r\n" + cyrillic) << "" << QByteArray("a\r\nb\r\n" + cyrillic)
                           << "UTF-8" << 3 << "";
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBF" + cyrillic) << "" << QByteArray("\xEF\xBB\xBF" + cyrillic) << "UTF-8"
        << 1 << "";
    QTest::newRow("Windows-1251") << QByteArray("a\rb\r" + cp1251(QString::fromUtf8(cyrillic))) << ""
                                  << QByteArray("a\rb\r" + cyrillic) << "Windows-1251" << 3 << "";
    QTest::newRow("Windows-1251 letters that are UTF-8 lead bytes")
        << cp1251(QStringLiteral("Ёлка «Ю»")) << "" << QByteArray("Ёлка «Ю»") << "Windows-1251" << 1 << "";
    QTest::newRow("overlong UTF-8 is no UTF-8")
        << QByteArray("\xC0\x80") << "" << QByteArray("АЂ") << "Windows-1251" << 1 << "";
    QTest::newRow("a surrogate is no UTF-8")
        << QByteArray("\xED\xA0\x80") << "" << QByteArray("н\u00A0Ђ") << "Windows-1251" << 1 << "";
    QTest::newRow("given Windows-1251 reads UTF-8 as its letters")
        << QByteArray("Ф") << "cp1251" << QByteArray("Р¤") << "Windows-1251" << 0 << "";
    QTest::newRow("not UTF-8 after UTF-8")
        << QByteArray("Ф\n\"a\r\nb\"\r\n\r" + cp1251(QStringLiteral("Ф\n"))) << "" << QByteArray() << "UTF-8"
        << 1
        << "t.csv, строка 5: байт 0xD4 не входит в текст UTF-8, а строка 1 записана в UTF-8: в таблице "
           "смешаны "
           "две кодировки (кодировку задаёт параметр --encoding utf-8 или --encoding cp1251)";
    QTest::newRow("not UTF-8 as given") << QByteArray("a\n\xFF") << "utf-8" << QByteArray() << "UTF-8" << 0
                                        << "t.csv, строка 2: байт 0xFF не входит в текст UTF-8 (кодировка "
                                           "задана параметром --encoding utf-8; "
                                           "таблицу в Windows-1251 читает --encoding cp1251)";
    QTest::newRow("UTF-8 cut short") << QByteArray("Ф\n\xD0") << "" << QByteArray() << "UTF-8" << 1
                                     << "t.csv, строка 2: файл кончается посреди символа UTF-8, а строка 1 "
                                        "записана в UTF-8: в таблице смешаны две кодировки (кодировку задаёт "
                                        "параметр --encoding utf-8 или --encoding cp1251)";
    QTest::newRow("0x98 is in neither")
        << QByteArray(cp1251(QStringLiteral("Фирма\n")) + "a\x98") << "" << QByteArray() << "Windows-1251"
        << 1
        << "t.csv, строка 2: байт 0x98 не входит ни в текст UTF-8, ни в текст "
           "Windows-1251";
}

void TableReadingTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, given);
    QFETCH(QByteArray, text);
    QFETCH(QString, encoding);
    QFETCH(int, deciding_line);
    QFETCH(QString, error);

    const std::optional<tables::Encoding> encoding_given = tables::encoding_named(given.toStdString());
    // Whole, in a small buffer a byte at a time, and read a byte at a time.
    struct Arrival {
        qsizetype chunk;
        std::size_t buffer;
        std::size_t read;
    };
    for (const Arrival arrival : {Arrival{1 << 20, 1 << 16, 1 << 16}, Arrival{1, 4, 3}, Arrival{5, 300, 1}}) {
        const Decoded result = decoded(bytes, encoding_given, arrival.chunk, arrival.buffer, arrival.read);
        QCOMPARE(result.error, error);
        if (error.isEmpty())
            QCOMPARE(result.text, text);
        QCOMPARE(shown(result.encoding), encoding);
        QCOMPARE(result.deciding_line, static_cast<std::size_t>(deciding_line));
    }
}

void TableReadingTest::encodes_back_whatever_the_writes()
{
    const QByteArray text = "Фирма;«Ёлка» №1;€;\xF0\x9F\x98\x80;end\r\n";
    const QByteArray expected = cp1251(QStringLiteral("Фирма;«Ёлка» №1;")) + "\x88;?;end\r\n";
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), text.size()}) {
        files::MemorySink raw;
        tables::EncodingSink sink(raw, tables::Encoding::Cp1251);
        for (qsizetype at = 0; at < text.size(); at += piece)
            sink.write(text.constData() + at, static_cast<std::size_t>(std::min(piece, text.size() - at)));
        sink.finish();
        QCOMPARE(bytes_of(raw), expected);
    }
    files::MemorySink raw;
    tables::EncodingSink sink(raw, tables::Encoding::Utf8);
    sink.write(text.constData(), static_cast<std::size_t>(text.size()));
    sink.finish();
    QCOMPARE(bytes_of(raw), text);
}

void TableReadingTest::digit_groups_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("grammar");

    QTest::newRow("spaces") << "1 000 000" << false << "1000000";
    QTest::newRow("no-break spaces") << "1\u00A0000\u00A0000" << false << "1000000";
    QTest::newRow("narrow no-break spaces") << "12\u202F345,5" << true << "12345.5";
    QTest::newRow("mixed, with a sign and leading spaces")
        << "  -1 000\u00A0000.25" << false << "  -1000000.25";
    QTest::newRow("before an exponent") << "1 000E3" << false << "1000E3";
    QTest::newRow("a space after the groups stays") << "1 000 " << false << "1000 ";
    QTest::newRow("a group of two: not grouped") << "1 00 000" << false << "1 00 000";
    QTest::newRow("four digits first: not grouped") << "1000 000" << false << "1000 000";
    QTest::newRow("after the decimal point: not grouped") << "0,123 456" << true << "0.123 456";
    QTest::newRow("a comma keeps its place") << "1 000,5" << false << "1000,5";
    QTest::newRow("no digits") << "  " << false << "  ";
}

void TableReadingTest::digit_groups()
{
    QFETCH(QString, field);
    QFETCH(bool, comma);
    QFETCH(QString, grammar);

    std::string text;
    tables::to_grammar_text(
        field.toStdString(), comma ? tables::DecimalSeparator::Comma : tables::DecimalSeparator::Point, text);
    QCOMPARE(QString::fromStdString(text), grammar);
    // The windows' one grammar keeps refusing digit groups.
    if (text.size() != field.toStdString().size())
        QVERIFY(calc::first_invalid_position(field.toStdString()).has_value());
}

void TableReadingTest::positions_in_the_users_field_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("grammar_position");
    QTest::addColumn<int>("position");

    QTest::newRow("after no-break groups") << "1\u00A0000\u00A0000,5x" << 10 << 12;
    QTest::newRow("not grouped") << "1 00 000" << 2 << 2;
    QTest::newRow("a space after the groups") << "1 000 " << 5 << 6;
    QTest::newRow("one past the end") << "1 000 000" << 8 << 10;
    QTest::newRow("empty") << "" << 1 << 1;
    QTest::newRow("Cyrillic before") << "12\u202F345я" << 6 << 7;
}

void TableReadingTest::positions_in_the_users_field()
{
    QFETCH(QString, field);
    QFETCH(int, grammar_position);
    QFETCH(int, position);

    const std::string text = field.toStdString();
    std::string grammar;
    tables::to_grammar_text(text, tables::DecimalSeparator::Comma, grammar);
    if (grammar_position <= static_cast<int>(grammar.size()))
        QCOMPARE(
            calc::first_invalid_position(grammar).value_or(0), static_cast<std::size_t>(grammar_position));
    QCOMPARE(tables::field_position(
                 text, static_cast<std::size_t>(grammar_position), tables::DecimalSeparator::Comma),
        static_cast<std::size_t>(position));
}

void TableReadingTest::decimal_separator_of_a_field()
{
    using tables::DecimalSeparator;
    QCOMPARE(tables::decimal_separator_in("12,5"), std::optional(DecimalSeparator::Comma));
    QCOMPARE(tables::decimal_separator_in("16.67"), std::optional(DecimalSeparator::Point));
    QCOMPARE(tables::decimal_separator_in("1.000,5"), std::optional(DecimalSeparator::Comma));
    QCOMPARE(tables::decimal_separator_in("1,000.5"), std::optional(DecimalSeparator::Point));
    QCOMPARE(tables::decimal_separator_in("1 000 000"), std::nullopt);
}

void TableReadingTest::column_names_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("column");

    const QString revenue = "«S» (Выручка)";
    const QString profit_tax = "«ст.13» (Налог на прибыль (ст. 13))";
    QTest::newRow("symbol") << "S" << revenue;
    QTest::newRow("symbol in lower case, spaced") << " s\u00A0" << revenue;
    QTest::newRow("caption") << "ВЫРУЧКА" << revenue;
    QTest::newRow("caption as the window has it") << "Среднегодовая соимость имущества"
                                                  << "«K» (Среднегодовая стоимость имущества)";
    QTest::newRow("caption spelt right") << "среднегодовая стоимость  имущества"
                                         << "«K» (Среднегодовая стоимость имущества)";
    QTest::newRow("ё as е") << "Хозяйствённые расходы"
                            << "«y3» (Хозяйственные расходы)";
    QTest::newRow("rate") << "ст.13" << profit_tax;
    QTest::newRow("rate spaced") << "ст. 13" << profit_tax;
    QTest::newRow("rate capitalised") << "Ст.13" << profit_tax;
    QTest::newRow("rate without a point") << "СТ 13" << profit_tax;
    QTest::newRow("rate caption") << "Налог на прибыль (ст. 13)" << profit_tax;
    QTest::newRow("rate caption over lines") << "Налог на прибыль\r\n(ст.13)" << profit_tax;
    QTest::newRow("three-line caption") << "Взнос на нужды образовательных  учереждений (ст. 8)"
                                        << "«ст.8» (Взнос на нужды образовательных учреждений (ст. 8))";
    QTest::newRow("rate 1 is not rate 10") << "ст.10"
                                           << "«ст.10» (Износ (ст. 10))";
    QTest::newRow("another column") << "Фирма"
                                    << "-";
    QTest::newRow("a result") << "1 S"
                              << "-";
    QTest::newRow("look-alike letters match nothing") << "К"
                                                      << "-";
}

void TableReadingTest::column_names()
{
    QFETCH(QString, header);
    QFETCH(QString, column);
    QCOMPARE(named(tables::named_column(header.toStdString())), column);
}

void TableReadingTest::look_alikes_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("like"); // "none", "rate" for a rate that does not exist, or the column

    QTest::newRow("Cyrillic К") << "К"
                                << "«K» (Среднегодовая стоимость имущества)";
    QTest::newRow("Cyrillic у3") << "у3"
                                 << "«y3» (Хозяйственные расходы)";
    QTest::newRow("Latin ct.13") << "ct.13"
                                 << "«ст.13» (Налог на прибыль (ст. 13))";
    QTest::newRow("rate 14") << "ст.14"
                             << "rate";
    QTest::newRow("rate 0") << "Ст. 0"
                            << "rate";
    QTest::newRow("a caption with another number") << "Налог на прибыль (ст. 12)"
                                                   << "«ст.12» (Налог на рекламу (ст. 12))";
    QTest::newRow("a caption with a number beyond") << "Налог (ст. 99999999999999999999)"
                                                    << "rate";
    QTest::newRow("a name and more") << "Выручка, руб."
                                     << "«S» (Выручка)";
    QTest::newRow("a symbol and more") << "S (тыс.)"
                                       << "«S» (Выручка)";
    QTest::newRow("a rate and more") << "ст.1 %"
                                     << "«ст.1» (НДС (ст. 1))";
    QTest::newRow("a name") << "S"
                            << "none";
    QTest::newRow("other columns") << "ИНН"
                                   << "none";
    QTest::newRow("a word that begins like a symbol") << "Sales"
                                                      << "none";
    QTest::newRow("a caption's words run on") << "Выручка2023"
                                              << "none";
    QTest::newRow("№ п/п") << "№ п/п"
                           << "none";
    QTest::newRow("empty") << ""
                           << "none";
}

void TableReadingTest::look_alikes()
{
    QFETCH(QString, header);
    QFETCH(QString, like);

    const std::optional<tables::LookAlike> found = tables::look_alike(header.toStdString());
    const QString shown = !found ? QStringLiteral("none") : found->column ? named(found->column) : "rate";
    QCOMPARE(shown, like);
}

void TableReadingTest::header_warnings()
{
    files::MemorySource source = memory_source("S;pz;n;w;K;y3;y4;ст.14;Выручка, руб.;Фирма;1 S\n", 1 << 20);
    const tables::TableReader reader(source, {});
    QCOMPARE(reader.warnings().size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(reader.warnings()[0]),
        "t.csv, строка 1: столбец 8 «ст.14» похож на ставку, но такой ставки нет (ставки: ст.1 … ст.13): "
        "расчёт "
        "его не читает, он переносится как прочий");
    QCOMPARE(QString::fromStdString(reader.warnings()[1]),
        "t.csv, строка 1: столбец 9 «Выручка, руб.» похож на столбец «S» (Выручка), но назван иначе: расчёт "
        "его "
        "не читает, он переносится как прочий");
    QCOMPARE(reader.columns().carried, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

void TableReadingTest::decimal_separator_decided_by_the_rows_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("given"); // "", "point" or "comma"
    QTest::addColumn<QString>("decision"); // as "separator source line"

    const QByteArray header = "Фирма;S;pz;n;w;K;y3;y4;ст.1\n";
    QTest::newRow("a comma in a rate") << header + "a,b;" + design_row + ";\n\nc;" + design_row + ";16,67\n"
                                       << ""
                                       << "comma line 4";
    QTest::newRow("a point in an input") << header + "a;1000000.5;80;8;3000;200000;10000;8000;16,67\n"
                                         << ""
                                         << "point line 2";
    QTest::newRow("the last separator of a field") << header + "a;1.000,5;80;8;3000;200000;10000;8000;\n"
                                                   << ""
                                                   << "comma line 2";
    QTest::newRow("other columns do not decide") << header + "1,5;" + design_row + ";\n"
                                                 << ""
                                                 << "point default 0";
    QTest::newRow("a refused row does not decide")
        << header + "a;1000000,5;80\n\"b\"x;" + design_row + ";\nc;" + design_row + ";1.5\n"
        << ""
        << "point line 4";
    QTest::newRow("given") << header + "a;1000000.5;80;8;3000;200000;10000;8000;\n"
                           << "comma"
                           << "comma option 0";
    // A case file says its separator in a column of its own, which decides
    // before its numbers do; an option decides before the column.
    const QByteArray said = "Фирма;S;pz;n;w;K;y3;y4;ст.1;Десятичный разделитель\n";
    QTest::newRow("the column says the comma") << said + "a;" + design_row + ";16.67;,\n"
                                               << ""
                                               << "comma line 2";
    QTest::newRow("the column says the point") << said + "a;" + design_row + ";16,67;.\n"
                                               << ""
                                               << "point line 2";
    QTest::newRow("another text in the column decides nothing")
        << said + "a;" + design_row + ";;x\nb;" + design_row + ";16,67;\n"
        << ""
        << "comma line 3";
    QTest::newRow("an option before the column") << said + "a;" + design_row + ";16,67;,\n"
                                                 << "point"
                                                 << "point option 0";
    QByteArray many = header;
    for (std::size_t row = 0; row < tables::deciding_rows; ++row)
        many += "a;" + design_row + ";\n";
    QTest::newRow("nothing in the first rows") << many + "b;" + design_row + ";12,5\n"
                                               << ""
                                               << "point default 0";
}

void TableReadingTest::decimal_separator_decided_by_the_rows()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, given);
    QFETCH(QString, decision);

    tables::TableOptions options;
    if (!given.isEmpty())
        options.decimal =
            given == "comma" ? tables::DecimalSeparator::Comma : tables::DecimalSeparator::Point;
    files::MemorySource source = memory_source(rows, 7);
    tables::TableReader reader(source, options);
    tables::Record row;
    while (reader.next(row)) {
        // Until it is decided, the rows read hold no separator in their numbers.
        if (!reader.decimal().final() && !row.blank && row.fields.size() == reader.columns().width) {
            for (std::size_t k = 1; k < row.fields.size(); ++k)
                QVERIFY(!tables::decimal_separator_in(row.fields[k]));
        }
    }
    QVERIFY(reader.settled());
    const tables::DecimalDecision &decided = reader.decimal();
    static const char *const sources[] = {"undecided", "option", "line", "default"};
    const QString shown = QStringLiteral("%1 %2 %3")
                              .arg(decided.separator == tables::DecimalSeparator::Comma ? "comma" : "point",
                                  sources[static_cast<int>(decided.source)])
                              .arg(decided.line);
    QCOMPARE(shown, decision);
    QCOMPARE(reader.encoding(), std::optional(tables::Encoding::Utf8));
}

// A row read before the decision computes alike under either separator.
void TableReadingTest::rows_waiting_for_a_decision_compute_alike()
{
    files::MemorySource source =
        memory_source("S;pz;n;w;K;y3;y4\n1 000 000;80;8;3000;200000;10000;8000\n", 1 << 20);
    tables::TableReader reader(source, {});
    tables::Record row;
    QVERIFY(reader.next(row));
    QVERIFY(!reader.decimal().final());
    const tables::RowComputer computer(reader.columns(), {});
    tables::RowResult point;
    tables::RowResult comma;
    computer.compute(row, tables::DecimalDecision::given(tables::DecimalSeparator::Point), point);
    computer.compute(row, tables::DecimalDecision::given(tables::DecimalSeparator::Comma), comma);
    QCOMPARE(point.results.delivered, calc::result_count);
    QCOMPARE(comma.results.values, point.results.values);
    QCOMPARE(QString::fromStdString(point.result_text(26)), QStringLiteral("37.44"));
}

void TableReadingTest::paid_taxes_read_as_their_window_reads_them_data()
{
    QTest::addColumn<QByteArray>("rates_and_paid");
    QTest::addColumn<double>("paid"); // NaN: no number

    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("a comma in a table of points") << QByteArray("16.67;33 340,50") << 33340.5;
    QTest::newRow("a point in a table of commas") << QByteArray("16,67;33340.50") << 33340.5;
    QTest::newRow("no-break spaces between the groups") << QByteArray("16.67;33\u00A0340") << 33340.0;
    QTest::newRow("the table's own separator") << QByteArray("16,67;33 340,5") << 33340.5;
    QTest::newRow("groups of another country") << QByteArray("16.67;33,340.5") << none;
    QTest::newRow("no number") << QByteArray("16.67;около 30 тысяч") << none;
}

// A paid tax in a table is read as the paid taxes window reads it: with the
// decimal separator it shows itself, whatever the table's inputs show.
void TableReadingTest::paid_taxes_read_as_their_window_reads_them()
{
    QFETCH(QByteArray, rates_and_paid);
    QFETCH(double, paid);
    files::MemorySource source = memory_source(
        "S;pz;n;w;K;y3;y4;ст.1;Уплачено НДС\n" + design_row + ";" + rates_and_paid + "\n", 1 << 20);
    tables::TableOptions options;
    options.criteria = true;
    tables::TableReader reader(source, options);
    tables::Record row;
    QVERIFY(reader.next(row));
    reader.settle();
    tables::RowResult result;
    tables::RowComputer(reader.columns(), options).compute(row, reader.decimal(), result);
    QCOMPARE(result.results.delivered, calc::result_count);
    calc::PaidTaxes expected;
    if (!std::isnan(paid))
        expected[0] = paid;
    QCOMPARE(result.actual_burden, calc::actual_burden(result.results, expected));
    QCOMPARE(result.actual_burden.has_value(), !std::isnan(paid));
}

// compute() keeps nothing between rows: two threads computing the same rows
// with one computer get what one thread gets.
void TableReadingTest::threads_compute_rows_with_one_computer()
{
    QByteArray bytes = "Фирма;S;pz;n;w;K;y3;y4;ст.13\n";
    for (int i = 0; i < 400; ++i)
        bytes += QByteArray::number(i) + ";" + QByteArray::number(100000 + 977 * i) + ",5;"
            + QByteArray::number(40 + i % 50) + ";" + QByteArray::number(1 + i % 30) + ";3 000;200000;"
            + QByteArray::number(i % 7 == 0 ? 0 : 10000) + ";8000;" + (i % 13 == 0 ? "x" : "35") + "\n";
    bytes += "0;0;80;8;3000;200000;10000;8000;35\n";
    files::MemorySource source = memory_source(bytes, 1 << 20);
    tables::TableOptions options;
    options.sector = calc::SectorReference{20, {}, {}, 20000};
    tables::TableReader reader(source, options);
    std::vector<tables::StoredRow> rows;
    tables::Record record;
    while (reader.next(record))
        rows.push_back(tables::StoredRow::of(record));
    const tables::RowComputer computer(reader.columns(), options);

    const auto compute_all = [&](std::vector<tables::RowResult> &results, std::size_t first,
                                 std::size_t step) {
        tables::Record view;
        for (std::size_t i = first; i < rows.size(); i += step) {
            rows[i].view(view);
            computer.compute(view, reader.decimal(), results[i]);
        }
    };
    std::vector<tables::RowResult> alone(rows.size());
    compute_all(alone, 0, 1);
    std::vector<tables::RowResult> shared(rows.size());
    std::thread other([&] { compute_all(shared, 1, 2); });
    compute_all(shared, 0, 2);
    other.join();

    std::size_t refused = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(shared[i].outcome, alone[i].outcome);
        QCOMPARE(shared[i].results.delivered, alone[i].results.delivered);
        QCOMPARE(shared[i].results.values, alone[i].results.values);
        QCOMPARE(shared[i].error, alone[i].error);
        QCOMPARE(shared[i].indicators.comparable_burden, alone[i].indicators.comparable_burden);
        QCOMPARE(shared[i].flags.loss, alone[i].flags.loss);
        refused += alone[i].outcome == tables::RowOutcome::Refused ? 1 : 0;
    }
    QCOMPARE(refused, std::size_t(31));
    QCOMPARE(alone.back().outcome, tables::RowOutcome::Stopped);
    QCOMPARE(QString::fromStdString(alone.back().error), QStringLiteral("Floating point division by zero."));
}

// The rows a window keeps, computed and written at the end, give the bytes
// of the streamed run.
void TableReadingTest::csv_of_stored_rows_is_the_streamed_csv()
{
    const QByteArray bytes = cp1251(
        QStringLiteral("Фирма;S;pz;n;w;K;y3;y4\r\n«А»;1 000 000;80;8;3000;200000;10000;8000\r\n"
                       "\r\nБ;0;80;8;3000;200000;10000;8000\r\nВ;1,5;1\r\nГ;2 000,5;80;8;3000;0;0;0\r\n"));
    tables::TableOptions options;
    options.indicators = true;
    const auto csv_maker = [](files::MemorySink &sink) {
        return [&sink](const tables::OutputLayout &layout, const tables::OutputForm &form) {
            return std::make_unique<tables::CsvTableWriter>(sink, layout, form);
        };
    };

    files::MemorySource streamed_source = memory_source(bytes, 3);
    tables::TableReader streamed_reader(streamed_source, options);
    files::MemorySink streamed;
    const tables::RunSummary summary =
        tables::compute_table(streamed_reader, options, csv_maker(streamed), [](std::size_t) {});
    QCOMPARE(summary.rows, std::size_t(4));
    QVERIFY(summary.any_failed);

    files::MemorySource source = memory_source(bytes, 3);
    tables::TableReader reader(source, options);
    std::vector<tables::StoredRow> rows;
    tables::Record record;
    while (reader.next(record))
        rows.push_back(tables::StoredRow::of(record));
    files::MemorySink stored;
    const auto writer = csv_maker(stored)(
        tables::OutputLayout::of(reader.header(), reader.columns(), options), reader.output_form());
    const tables::RowComputer computer(reader.columns(), options);
    tables::RowResult result;
    for (const tables::StoredRow &row : rows) {
        row.view(record);
        computer.compute(record, reader.decimal(), result);
        writer->write(record, result);
    }
    writer->finish();

    QCOMPARE(bytes_of(stored), bytes_of(streamed));
    // Windows-1251 again, and the comma of the last row for every row.
    QVERIFY(bytes_of(stored).contains(
        "\r\n" + cp1251(QStringLiteral("«А»;1 000 000;80;8;3000;200000;10000;8000;")) + "1000000,00;"));
    QVERIFY(bytes_of(stored).contains("\r\n\r\n"));
    QVERIFY(bytes_of(stored).contains(
        ";" + cp1251(QStringLiteral("В строке полей: 3, а столбцов в заголовке: 8.")) + ";;\r\n"));
}

namespace {

// The rows of a table of `count` firms, a few of them refused or stopped.
QByteArray many_firms(int count, const QByteArray &decimal)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\"Фирма " + QByteArray::number(i) + "\";" + QByteArray::number(100000 + 977 * i) + decimal
            + "5;" + QByteArray::number(40 + i % 50) + ";" + QByteArray::number(1 + i % 30) + ";3 000;200000;"
            + QByteArray::number(i % 7 == 0 ? 0 : 10000) + ";8000;" + (i % 13 == 0 ? "x" : "35") + "\n";
    return bytes;
}

QByteArray streamed_csv(const QByteArray &bytes, const tables::TableOptions &options)
{
    files::MemorySource source = memory_source(bytes, 4096);
    tables::TableReader reader(source, options);
    files::MemorySink sink;
    tables::compute_table(
        reader, options,
        [&sink](const tables::OutputLayout &layout, const tables::OutputForm &form) {
            return std::make_unique<tables::CsvTableWriter>(sink, layout, form);
        },
        [](std::size_t) {});
    return bytes_of(sink);
}

} // namespace

// A table read whole and computed by worker threads, a block of rows at a
// time, writes the bytes of the streamed run: the rows in their order, each
// computed with the decimal separator as it stood when the row was read.
void TableReadingTest::whole_table_is_the_streamed_csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<bool>("sector");
    const QByteArray header = "Фирма;S;pz;n;w;K;y3;y4;ст.13\n";
    QTest::newRow("several blocks, two workers") << header + many_firms(5000, ".") << 2U << true;
    QTest::newRow("several blocks, one worker") << header + many_firms(5000, ",") << 1U << false;
    QTest::newRow("several blocks, more workers than processors")
        << header + many_firms(4500, ",") << 5U << true;
    // The first rows hold no separator, and a row refused before the
    // decision names no option; blank and short rows keep their places.
    QTest::newRow("decided late, blank and short rows")
        << cp1251(QStringLiteral("Фирма;S;pz;n;w;K;y3;y4\r\nА;1 000 000;80;8;3000;200000;10000;8000\r\n\r\n"
                                 "Б;abc;80;8;3000;200000;10000;8000\r\nВ;1,5;1\r\n"
                                 "Г;2 000,5;80;8;3000;0;0;0\r\nД;1.5;80;8;3000;0;0;0\r\n"))
        << 2U << true;
    QTest::newRow("header only") << QByteArray("S,pz,n,w,K,y3,y4\n") << 2U << false;
    // Blank lines are kept as runs: before the first row, at the end of a
    // full block of 2048 rows and after the table's last row.
    QTest::newRow("runs of blank lines at the blocks' ends") << header + "\n\n" + many_firms(2048, ".")
            + "\n\n\n" + many_firms(10, ".") + "\n" + many_firms(3, ".")
            + "\n\n" << 2U << true;
    QTest::newRow("blank lines alone") << QByteArray("S,pz,n,w,K,y3,y4\r\n\r\n\r\n\r\n") << 1U << false;
}

void TableReadingTest::whole_table_is_the_streamed_csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(unsigned, workers);
    QFETCH(bool, sector);
    tables::TableOptions options;
    options.indicators = true;
    if (sector)
        options.sector = calc::SectorReference{20, {}, {}, 20000};

    files::MemorySource source = memory_source(bytes, 4096);
    tables::ComputationProgress progress;
    const std::unique_ptr<tables::ComputedTable> table =
        tables::compute_whole_table(source, options, workers, progress);
    files::MemorySink sink;
    tables::CsvTableWriter writer(sink, table->layout(), table->form());
    table->write(writer);

    QCOMPARE(bytes_of(sink), streamed_csv(bytes, options));
    QCOMPARE(progress.rows_computed.load(), table->size());
    QCOMPARE(progress.bytes_read.load(), std::uint64_t(bytes.size()));
    std::size_t firms = 0;
    std::size_t failed = 0;
    for (std::size_t row = 0; row < table->size(); ++row) {
        const tables::RowOutcome outcome = table->result(row).outcome;
        firms += outcome != tables::RowOutcome::Blank;
        failed += outcome == tables::RowOutcome::Refused || outcome == tables::RowOutcome::Stopped;
    }
    QCOMPARE(table->firms(), firms);
    QCOMPARE(table->failed(), failed);
}

// A table the batch program refuses part-way is refused whole, with the
// batch program's message; the workers are stopped and joined.
void TableReadingTest::whole_table_refused_as_the_stream_is()
{
    const QByteArray bytes = "S;pz;n;w;K;y3;y4\n" + many_firms(6000, ",").replace("\"", "") + "1;2;3;\"4\n";
    QString streamed_error;
    try {
        streamed_csv(bytes, {});
    } catch (const files::FileError &error) {
        streamed_error = QString::fromUtf8(error.what());
    }
    QVERIFY(!streamed_error.isEmpty());
    files::MemorySource source = memory_source(bytes, 4096);
    tables::ComputationProgress progress;
    try {
        tables::compute_whole_table(source, {}, 2, progress);
        QFAIL("the table was not refused");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), streamed_error);
    }
}

// Cancelled from another thread while it runs, the computation ends soon
// with ComputationCancelled.
void TableReadingTest::whole_table_cancelled()
{
    const QByteArray bytes = "Фирма;S;pz;n;w;K;y3;y4;ст.13\n" + many_firms(200000, ".");
    files::MemorySource source = memory_source(bytes, 1 << 16);
    tables::ComputationProgress progress;
    std::thread canceller([&progress] {
        while (progress.rows_computed.load() == 0)
            std::this_thread::yield();
        progress.cancel = true;
    });
    bool cancelled = false;
    try {
        tables::compute_whole_table(source, {}, 2, progress);
    } catch (const tables::ComputationCancelled &) {
        cancelled = true;
    }
    canceller.join();
    QVERIFY(cancelled);
    QVERIFY(progress.rows_read.load() < 200000);
}

namespace {

// Results at the edges of the number texts: rounding points, the scientific
// form, the limits of doubles; 27 to a row.
std::vector<double> edge_results()
{
    std::vector<double> values{0.0, -0.0, 0.015, 0.005, -0.005, 2.675, 1.005, 0.125, 374448.13, 1666.665,
        -99999.995, 1e15 + 0.125, 0x1p50, 99999999.995, 92375607052651364352.0, 0x1.000bba37ce6a5p+93,
        -0x1.fffffffffffffp119, 0x1p120, -9.96e40, 1.25e40, std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), 1e-300};
    for (const double value : std::vector<double>(values)) {
        values.push_back(std::nextafter(value, 1e308));
        values.push_back(std::nextafter(value, -1e308));
    }
    // Three rows.
    values.insert(values.end(), {16.67, 1e15, 123456789012345678.0, 0x1p100, 1e-5, 33.33, 1e-3, -7.0, 1e200});
    return values;
}

QByteArray utf16(const QString &text, bool big_end_first)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes += big_end_first ? QByteArray(1, high) + low : QByteArray(1, low) + high;
    }
    return bytes;
}

QByteArray random_bytes(int count)
{
    QByteArray bytes;
    std::uint32_t state = 20240401;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525U + 1013904223U;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

void TableReadingTest::csv_numbers_are_the_texts_of_before_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("comma");

    QTest::newRow("point, semicolons") << ';' << false;
    QTest::newRow("decimal comma, semicolons") << ';' << true;
    QTest::newRow("decimal comma, commas: quoted") << ',' << true;
    QTest::newRow("point, commas") << ',' << false;
}

// The CSV writer writes each result as the number text written before it
// wrote digits straight into its buffer (tests/calc/reference_number_text.cpp):
// without the padding, with the table's decimal separator, quoted where
// that is also the field separator.
void TableReadingTest::csv_numbers_are_the_texts_of_before()
{
    QFETCH(char, separator);
    QFETCH(bool, comma);

    tables::OutputForm form;
    form.separator = separator;
    form.decimal = comma ? tables::DecimalSeparator::Comma : tables::DecimalSeparator::Point;
    files::MemorySink sink;
    tables::CsvTableWriter writer(sink, tables::OutputLayout{}, form);
    const std::vector<double> values = edge_results();
    QByteArray expected;
    tables::Record row;
    for (std::size_t first = 0; first < values.size(); first += calc::result_count) {
        tables::RowResult result;
        result.outcome = tables::RowOutcome::Computed;
        result.results.delivered = calc::result_count;
        for (std::size_t i = 0; i < calc::result_count; ++i) {
            const double value = values[first + i];
            result.results.values[i] = value;
            std::string text = reference::format_number(value);
            text.erase(0, text.find_first_not_of(' '));
            QCOMPARE(
                QByteArray::fromStdString(tables::table_number_text(value)), QByteArray::fromStdString(text));
            if (comma)
                std::replace(text.begin(), text.end(), '.', ',');
            const QByteArray field = QByteArray::fromStdString(text);
            expected += (comma && separator == ',' ? '"' + field + '"' : field) + separator;
        }
        expected += "\n"; // and an empty error
        writer.write(row, result);
    }
    writer.finish();

    const QByteArray written = bytes_of(sink);
    QCOMPARE(written.mid(written.indexOf('\n') + 1), expected);
}

// What is no text of a table (a text in UTF-16 without its byte-order
// mark, random bytes, a workbook) is refused as such, naming the byte,
// however the bytes arrive; a control character in a row of a table is a
// character of its field.
void TableReadingTest::no_table_in_a_supported_form_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read

    const QString no_text = QStringLiteral(
        "t.csv, строка 1: это не таблица CSV в поддерживаемом виде: в первой строке есть байт 0x%1, какого в "
        "тексте таблицы не бывает (таков текст в UTF-16 без метки порядка байтов или файл не в текстовом "
        "виде); таблица читается из текста CSV в кодировке UTF-8 или Windows-1251");
    const QString header = QStringLiteral("Фирма;S;pz;n;w;K;y3;y4\n");
    QTest::newRow("UTF-16, little end first, Cyrillic") << utf16(header, false) << no_text.arg("04");
    QTest::newRow("UTF-16, big end first, Cyrillic") << utf16(header, true) << no_text.arg("04");
    QTest::newRow("UTF-16, little end first, Latin only")
        << utf16(QStringLiteral("S;pz;n;w;K;y3;y4\n1;2;3;4;5;6;7\n"), false) << no_text.arg("00");
    QTest::newRow("random bytes") << random_bytes(3000) << no_text.arg("0B");
    QTest::newRow("a workbook")
        << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8)
        << QStringLiteral("t.csv, строка 1: это архив ZIP (например, книга Excel XLSX), а "
                          "не таблица CSV: сохраните таблицу как CSV (разделители — точка с запятой)");
    QTest::newRow("a control character in a row")
        << QByteArray("S;pz;n;w;K;y3;y4\n1\x01;2;3;4;5;6;7\n") << QString();
}

void TableReadingTest::no_table_in_a_supported_form_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), bytes.size() + 1}) {
        files::MemorySource source = memory_source(bytes, chunk);
        QString error;
        try {
            tables::TableReader reader(source, {});
            tables::Record row;
            while (reader.next(row)) {
            }
        } catch (const files::FileError &failure) {
            error = QString::fromUtf8(failure.what());
        }
        QCOMPARE(error, refusal);
    }
}

namespace {

// A figure of this process's status (/proc/self/status), in kB.
long status_kb(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0 && line[std::strlen(name)] == ':')
            return std::stol(line.substr(std::strlen(name) + 1));
    return -1;
}

// How long a child process may take before it is killed: ten million lines
// take half a minute under the sanitizers, longer on a busy machine.
constexpr int child_time_ms = 600000;

// Limits the data this process may take to what it has taken and `more` MiB
// besides: memory beyond is refused (malloc fails) rather than taken from
// the machine.
void limit_data_to(long more_mib)
{
    const rlim_t bytes = static_cast<rlim_t>(status_kb("VmData") + more_mib * 1024) * 1024;
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_DATA, &limit);
}

} // namespace

// A read of a FIFO that waits, for a writer or for a stalled writer's next
// row, ends when the computation is stopped from another thread. In a child
// process, killed if it hangs.
void TableReadingTest::whole_table_cancelled_while_its_pipe_waits_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("no writer") << QByteArray();
    QTest::newRow("a writer that stalls after a row") << "S;pz;n;w;K;y3;y4\n" + design_row + "\n";
}

void TableReadingTest::whole_table_cancelled_while_its_pipe_waits()
{
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const std::string fifo = QFile::encodeName(dir.filePath(QStringLiteral("table.csv"))).toStdString();
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const ChildRun run = run_in_child(
        [&fifo, &written] {
            const int writer = written.isNull() ? -1 : ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            if (writer >= 0)
                static_cast<void>(
                    ::write(writer, written.constData(), static_cast<std::size_t>(written.size())));
            tables::ComputationProgress progress;
            files::InputFile input(fifo, &progress.interruption);
            std::thread stopper([&progress] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                progress.stop();
            });
            QString outcome;
            try {
                tables::compute_whole_table(input, {}, 2, progress);
                outcome = QStringLiteral("computed");
            } catch (const tables::ComputationCancelled &) {
                outcome = QStringLiteral("cancelled after %1 rows").arg(progress.rows_read.load());
            }
            stopper.join();
            return outcome;
        },
        5000);
    QVERIFY2(run.ended, "the computation went on waiting");
    QCOMPARE(run.result, QStringLiteral("cancelled after %1 rows").arg(written.isNull() ? 0 : 1));
}

// Ten million blank lines (10 MB) are no rows: the table takes no more
// memory for them (they took 3.5 GB), and is written with them all.
void TableReadingTest::whole_table_blank_lines_cost_nothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("S;pz;n;w;K;y3;y4\n");
        const QByteArray lines(1 << 20, '\n');
        for (int i = 0; i < 10; ++i)
            file.write(lines);
        file.write(design_row + "\n");
    }
    const ChildRun run = run_in_child(
        [&path] {
            limit_data_to(512);
            const long resident = status_kb("VmRSS");
            tables::ComputationProgress progress;
            files::InputFile input(QFile::encodeName(path).toStdString());
            try {
                const auto table = tables::compute_whole_table(input, {}, 2, progress);
                files::MemorySink sink;
                tables::CsvTableWriter writer(sink, table->layout(), table->form());
                table->write(writer);
                const std::size_t newlines =
                    static_cast<std::size_t>(std::count(sink.bytes.begin(), sink.bytes.end(), '\n'));
                sink.bytes.clear();
                sink.bytes.shrink_to_fit();
                return QStringLiteral("firms %1, blank lines %2, lines written %3, growth %4 MiB")
                    .arg(table->firms())
                    .arg(table->blank_lines())
                    .arg(newlines)
                    .arg((status_kb("VmHWM") - resident) / 1024 > 64 + 10 ? QStringLiteral("beyond 74")
                                                                          : QStringLiteral("within 74"));
            } catch (const std::bad_alloc &) {
                return QStringLiteral("out of memory");
            }
        },
        child_time_ms);
    QVERIFY(run.ended);
    // The growth allowed: the 10 MB written back, and the reader's buffers.
    QCOMPARE(run.result,
        QStringLiteral("firms 1, blank lines %1, lines written %2, growth within 74 MiB")
            .arg(10 << 20)
            .arg((10 << 20) + 2));
}

// A table that would need more memory than the process may take is refused
// once its first rows show it, long before it is read, with a message that
// names the bound and leads to kalventa-batch; a table that fits under the
// same bound is computed. In a child process under a real limit on its data.
void TableReadingTest::whole_table_beyond_memory_refused_before_it_is_read()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.csv"));
    const QString small = dir.filePath(QStringLiteral("small.csv"));
    for (const auto &[path, rows] : {std::pair(big, 600000), std::pair(small, 20000)}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Фирма;S;pz;n;w;K;y3;y4;ст.13\n");
        QByteArray chunk;
        for (int i = 0; i < rows; ++i) {
            chunk += "\"Фирма " + QByteArray::number(i) + "\";" + design_row + ";20\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    const auto computed = [](const QString &path) {
        return [path] {
            limit_data_to(128);
            const long resident = status_kb("VmRSS");
            tables::ComputationProgress progress;
            progress.memory_room = tables::memory_room();
            files::InputFile input(QFile::encodeName(path).toStdString());
            progress.input_size = static_cast<std::uint64_t>(input.status().st_size);
            QString outcome;
            try {
                const auto table = tables::compute_whole_table(input, {}, 2, progress);
                outcome = QStringLiteral("computed %1 firms").arg(table->firms());
            } catch (const files::FileError &error) {
                outcome = QStringLiteral("refused after %1 of %2 MiB: %3")
                              .arg(progress.bytes_read.load() >> 20)
                              .arg(progress.input_size >> 20)
                              .arg(QString::fromUtf8(error.what()));
            } catch (const std::bad_alloc &) {
                outcome = QStringLiteral("out of memory");
            }
            return outcome + QStringLiteral("; growth ")
                + ((status_kb("VmHWM") - resident) / 1024 > 64 ? QStringLiteral("beyond")
                                                               : QStringLiteral("within"))
                + QStringLiteral(" 64 MiB");
        };
    };
    const ChildRun refused = run_in_child(computed(big), child_time_ms);
    QVERIFY(refused.ended);
    QVERIFY2(refused.result.startsWith(QStringLiteral("refused after ")), qPrintable(refused.result));
    QVERIFY2(refused.result.contains(
                 QStringLiteral(": таблица слишком велика для памяти: по её первым строкам вся она "
                                "займёт около ")),
        qPrintable(refused.result));
    QVERIFY2(
        refused.result.contains(QStringLiteral("(ограничение данных процесса (RLIMIT_DATA)); таблицу такого "
                                               "размера рассчитывает kalventa-batch")),
        qPrintable(refused.result));
    QVERIFY2(refused.result.endsWith(QStringLiteral("; growth within 64 MiB")), qPrintable(refused.result));
    // Refused within its first few MiB: the rest is never read.
    const int read_mib = refused.result.section(u' ', 2, 2).toInt();
    QVERIFY2(read_mib <= 8, qPrintable(refused.result));

    const ChildRun fitted = run_in_child(computed(small), child_time_ms);
    QVERIFY(fitted.ended);
    QCOMPARE(fitted.result, QStringLiteral("computed 20000 firms; growth within 64 MiB"));
}

QTEST_APPLESS_MAIN(TableReadingTest)

#include "tst_table_reading.moc"
