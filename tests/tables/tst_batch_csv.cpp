#include "memory_streams.h"

#include "calc/number_text.h"
#include "tables/csv.h"
#include "tables/table.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A record as read, kept beyond the next read (a Record's fields are views
// that the next read ends).
struct ReadRecord {
    QStringList fields;
    std::size_t line = 0;
    bool blank = false;
    std::optional<std::size_t> misquoted_field;
};

QStringList fields_of(const tables::Record &record)
{
    QStringList fields;
    for (const std::string_view field : record.fields)
        fields << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
    return fields;
}

ReadRecord kept(const tables::Record &record)
{
    return {fields_of(record), record.line, record.blank, record.misquoted_field};
}

// "a|b" for a record, records joined by "/" and a blank record as "(blank)",
// which keeps the tables of cases readable.
QString shown(const QList<ReadRecord> &records)
{
    QStringList shown_records;
    for (const ReadRecord &record : records)
        shown_records << (record.blank ? QStringLiteral("(blank)") : record.fields.join(u'|'));
    return shown_records.join(u'/');
}

std::size_t no_known_names(const tables::Record &)
{
    return 0;
}

// Everything a reader makes of some bytes.
struct Reading {
    char separator = 0;
    bool byte_order_mark = false;
    QByteArray line_end;
    QList<ReadRecord> records; // the header first
};

// The columns of a table with this header (and what TableColumns::of throws).
tables::TableColumns columns_of(const QByteArray &header)
{
    files::MemorySource source = memory_source(header + "\n", 1 << 20);
    tables::CsvReader reader(source);
    tables::Record record;
    if (!reader.read_header(record, tables::TableColumns::known_names))
        throw std::logic_error("no header");
    return tables::TableColumns::of(record, "t.csv");
}

Reading read_all(const QByteArray &bytes, qsizetype chunk, std::size_t buffer_size,
    const std::function<std::size_t(const tables::Record &)> &score = no_known_names)
{
    files::MemorySource source = memory_source(bytes, chunk);
    tables::CsvReader reader(source, buffer_size);
    Reading reading;
    tables::Record record;
    if (!reader.read_header(record, score))
        return reading;
    reading.records << kept(record);
    while (reader.next(record))
        reading.records << kept(record);
    reading.separator = reader.separator();
    reading.byte_order_mark = reader.had_byte_order_mark();
    reading.line_end = QByteArray::fromStdString(reader.line_end());
    return reading;
}

QByteArray written(char separator, const QList<QStringList> &records)
{
    files::MemorySink sink;
    tables::CsvWriter writer(sink, separator, "\r\n", 7); // a small buffer: many flushes
    for (const QStringList &record : records) {
        for (const QString &field : record)
            writer.field(field.toStdString());
        writer.end_record();
    }
    writer.flush();
    return bytes_of(sink);
}

// The three ways the bytes can arrive: all at once, in a tiny buffer (so
// records cross refills and the buffer must grow), one byte per read.
void add_arrival_rows(const char *name, const QByteArray &bytes, const QString &records, char separator)
{
    QTest::addRow("%s, all at once", name) << bytes << qsizetype(1 << 20) << 1024 << records << separator;
    QTest::addRow("%s, tiny buffer", name) << bytes << qsizetype(1 << 20) << 4 << records << separator;
    QTest::addRow("%s, a byte per read", name) << bytes << qsizetype(1) << 64 << records << separator;
}

} // namespace

class BatchCsvTest : public QObject {
    Q_OBJECT

private slots:
    void reads_records_data();
    void reads_records();
    void lines_and_line_ends_data();
    void lines_and_line_ends();
    void separator_from_the_known_names_data();
    void separator_from_the_known_names();
    void byte_order_mark_only_at_the_start();
    void quote_left_open_is_a_file_error_data();
    void quote_left_open_is_a_file_error();
    void input_beyond_the_limits_is_refused_data();
    void input_beyond_the_limits_is_refused();
    void writes_quotes_where_needed_data();
    void writes_quotes_where_needed();
    void written_fields_read_back_unchanged();
    void decimal_comma_trades_comma_and_point_data();
    void decimal_comma_trades_comma_and_point();
    void header_columns_data();
    void header_columns();
    void header_faults_data();
    void header_faults();
    void rates_file_data();
    void rates_file();
    void rates_file_faults_data();
    void rates_file_faults();
    void rates_file_refusal_quotes_the_users_text();
};

void BatchCsvTest::reads_records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("chunk");
    QTest::addColumn<int>("buffer_size");
    QTest::addColumn<QString>("records");
    QTest::addColumn<char>("separator");

    add_arrival_rows("commas", "a,b,c\n1,2,3\n", "a|b|c/1|2|3", ',');
    add_arrival_rows("semicolons keep commas", "a;b\n12,5;x,y\n", "a|b/12,5|x,y", ';');
    add_arrival_rows("tabs", "a\tb\n1\t2\n", "a|b/1|2", '\t');
    add_arrival_rows("nothing trimmed", "a,b\n 1 , 2\n", "a|b/ 1 | 2", ',');
    add_arrival_rows("quoted separator", "a,b\n\"x,y\",2\n", "a|b/x,y|2", ',');
    add_arrival_rows("doubled quotes", "a,b\n\"say \"\"hi\"\"\",\"\"\"\"\n", "a|b/say \"hi\"|\"", ',');
    add_arrival_rows("line breaks in quotes", "a,b\n\"1\r\n2\",\"3\n\"\n", "a|b/1\r\n2|3\n", ',');
    add_arrival_rows("quote inside an unquoted field", "a,b\nx\"y,2\n", "a|b/x\"y|2", ',');
    add_arrival_rows("empty fields", "a,b,c\n,,\n\"\",x,\n", "a|b|c/||/|x|", ',');
    add_arrival_rows("no line end at the end", "a,b\n1,2", "a|b/1|2", ',');
    add_arrival_rows("quoted field at the very end", "a,b\n1,\"2\"", "a|b/1|2", ',');
    add_arrival_rows("CR LF", "a,b\r\n1,2\r\n", "a|b/1|2", ',');
    add_arrival_rows("CR alone", "a,b\r1,2\r", "a|b/1|2", ',');
    add_arrival_rows("blank lines", "a,b\n\n1,2\r\n\r\n", "a|b/(blank)/1|2/(blank)", ',');
    add_arrival_rows("field counts vary", "a,b\n1\n1,2,3\n", "a|b/1/1|2|3", ',');
    add_arrival_rows("long record", "a\n" + QByteArray(3000, 'x') + "\n", "a/" + QString(3000, u'x'), ',');
    add_arrival_rows("Cyrillic", "Фирма;S\n\"ООО «Луч»\";1\n", "Фирма|S/ООО «Луч»|1", ';');
}

void BatchCsvTest::reads_records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, chunk);
    QFETCH(int, buffer_size);
    QFETCH(QString, records);
    QFETCH(char, separator);

    const Reading reading = read_all(bytes, chunk, static_cast<std::size_t>(buffer_size));
    QCOMPARE(shown(reading.records), records);
    QCOMPARE(reading.separator, separator);
}

void BatchCsvTest::lines_and_line_ends_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QByteArray>("line_end");
    QTest::addColumn<int>("misquoted"); // field of the second record, 0 for none

    QTest::newRow("LF") << QByteArray("a\n1\n2\n") << QList<int>{1, 2, 3} << QByteArray("\n") << 0;
    QTest::newRow("CR LF") << QByteArray("a\r\n1\r\n") << QList<int>{1, 2} << QByteArray("\r\n") << 0;
    QTest::newRow("CR") << QByteArray("a\r1\r") << QList<int>{1, 2} << QByteArray("\r") << 0;
    QTest::newRow("none: LF") << QByteArray("a") << QList<int>{1} << QByteArray("\n") << 0;
    QTest::newRow("line breaks in quotes count")
        << QByteArray("a,b\n\"1\r\n\n2\",\"\r\"\n3,4\n") << QList<int>{1, 2, 6} << QByteArray("\n") << 0;
    QTest::newRow("header spans lines")
        << QByteArray("\"a\nb\",c\r\n1,2\r\n") << QList<int>{1, 3} << QByteArray("\r\n") << 0;
    QTest::newRow("text after a closing quote")
        << QByteArray("a,b,c\n1,\"2\"x,\"3\"y\n") << QList<int>{1, 2} << QByteArray("\n") << 2;
}

void BatchCsvTest::lines_and_line_ends()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, lines);
    QFETCH(QByteArray, line_end);
    QFETCH(int, misquoted);

    const Reading reading = read_all(bytes, 1, 4);
    QList<int> starts;
    for (const ReadRecord &record : reading.records)
        starts << static_cast<int>(record.line);
    QCOMPARE(starts, lines);
    QCOMPARE(reading.line_end, line_end);
    if (reading.records.size() > 1)
        QCOMPARE(static_cast<int>(reading.records[1].misquoted_field.value_or(0)), misquoted);
}

void BatchCsvTest::separator_from_the_known_names_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<char>("separator");

    QTest::newRow("commas") << QByteArray("S,pz,n,w,K,y3,y4") << ',';
    QTest::newRow("semicolons with commas in a name") << QByteArray("Название, ИНН;S;pz;n;w;K;y3;y4") << ';';
    QTest::newRow("tabs with semicolons in a name")
        << QByteArray("a;b;c;d;e;f;g;h;i\tS\tpz\tn\tw\tK\ty3\ty4") << '\t';
    QTest::newRow("quoted name holding the other separator") << QByteArray("\"a;b\",S,pz,n,w,K,y3,y4") << ',';
    QTest::newRow("a wrong separator leaves a quote open")
        << QByteArray("S;pz;n;w;K;y3;y4;Примечание,\"важно\n1;2;3;4;5;6;7;x") << ';';
    QTest::newRow("rates count too") << QByteArray("ст.1;ст.2;ст.3,x") << ';';
    QTest::newRow("no known name: more fields") << QByteArray("a;b;c,d") << ';';
    QTest::newRow("nothing to choose: comma") << QByteArray("Фирма") << ',';
}

void BatchCsvTest::separator_from_the_known_names()
{
    QFETCH(QByteArray, header);
    QFETCH(char, separator);

    const Reading reading = read_all(header + "\n", 1 << 20, 1024, tables::TableColumns::known_names);
    QCOMPARE(reading.separator, separator);
}

void BatchCsvTest::byte_order_mark_only_at_the_start()
{
    const QByteArray mark("\xEF\xBB\xBF");
    Reading reading = read_all(mark + "S;x\n" + mark + "1;2\n", 1, 4);
    QVERIFY(reading.byte_order_mark);
    QCOMPARE(shown(reading.records), QString("S|x/" + QString::fromUtf8(mark) + "1|2"));

    reading = read_all("S;x\n1;2\n", 1, 4);
    QVERIFY(!reading.byte_order_mark);
    QCOMPARE(shown(reading.records), QStringLiteral("S|x/1|2"));

    reading = read_all(mark, 1, 4);
    QVERIFY(reading.records.isEmpty());
}

void BatchCsvTest::quote_left_open_is_a_file_error_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("in the header") << QByteArray(
        "\"a,b\n") << "t.csv, строка 1: кавычка, открытая в этой строке, не закрыта до конца файла";
    QTest::newRow("after line breaks")
        << QByteArray("a,b\n\"1\n2\",3\n4,\"5\n6\n")
        << "t.csv, строка 4: кавычка, открытая в этой строке, не закрыта до конца файла";
    QTest::newRow("a doubled quote does not close") << QByteArray(
        "a,b\n1,\"x\"\"") << "t.csv, строка 2: кавычка, открытая в этой строке, не закрыта до конца файла";
}

void BatchCsvTest::quote_left_open_is_a_file_error()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    for (const qsizetype chunk : {qsizetype(1), qsizetype(1 << 20)}) {
        try {
            read_all(bytes, chunk, 4);
            QFAIL("no error");
        } catch (const files::FileError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }
}

void BatchCsvTest::input_beyond_the_limits_is_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("record_bytes");
    QTest::addColumn<int>("input_bytes");
    QTest::addColumn<QString>("message"); // empty: read whole
    QTest::addColumn<int>("records");

    const QByteArray header("a,b\n");
    const QByteArray sixteen = "1," + QByteArray(13, 'x') + "\n";
    QTest::newRow("a record as long as the limit allows") << header + sixteen << 16 << -1 << QString() << 2;
    QTest::newRow("one ended by CR at the limit")
        << header + "1," + QByteArray(13, 'x') + "\r2,y\r" << 16 << -1 << QString() << 3;
    QTest::newRow("a record a byte longer")
        << header + sixteen << 15 << -1 << "t.csv, строка 2: запись длиннее предела в 15 байт" << 0;

    QTest::newRow("a quoted record spanning lines")
        << header + "x,y\n\"" + QByteArray(30, '\n') + "\",1\n"
        << 24 << -1 << "t.csv, строка 3: запись длиннее предела в 24 байт" << 0;
    QTest::newRow("a header beyond the limit")
        << QByteArray(40, 'a') + "\n"
        << 32 << -1
        << "t.csv, строка 1: заголовок длиннее предела в 32 байт: это не таблица CSV, или в заголовке не "
           "закрыта кавычка"
        << 0;
    QTest::newRow("a header whose quote a wrong separator leaves open")
        << QByteArray("a;\"b,c\";d\n1;2;3\n") << 12 << -1 << QString() << 2;
    QTest::newRow("an input of blank lines beyond its limit")
        << header + QByteArray(2048, '\n') << 1024 << 1024
        << "t.csv, строка 1022: файл длиннее предела в 1 КиБ" << 0;
    QTest::newRow("an input as long as its limit")
        << header + QByteArray(1020, '\n') << 1024 << 1024 << QString() << 1021;
    QTest::newRow("UTF-16, little end first") << QByteArray("\xFF\xFE"
                                                            "a\0,\0b\0\n\0",
        10) << 1024 << -1
                                              << "t.csv, строка 1: таблица в кодировке UTF-16 (так говорит "
                                                 "метка в начале файла), а читаются только "
                                                 "UTF-8 и Windows-1251: сохраните её в одной из них"
                                              << 0;
    QTest::newRow("UTF-16, big end first") << QByteArray("\xFE\xFF\0a\0,\0b\0\n", 10) << 1024 << -1
                                           << "t.csv, строка 1: таблица в кодировке UTF-16 (так говорит "
                                              "метка в начале файла), а читаются только "
                                              "UTF-8 и Windows-1251: сохраните её в одной из них"
                                           << 0;
    QTest::newRow("UTF-32, little end first") << QByteArray("\xFF\xFE\0\0a\0\0\0\n\0\0\0", 12) << 1024 << -1
                                              << "t.csv, строка 1: таблица в кодировке UTF-32 (так говорит "
                                                 "метка в начале файла), а читаются только "
                                                 "UTF-8 и Windows-1251: сохраните её в одной из них"
                                              << 0;
}

// Records are read up to the reader's limits however the bytes arrive, and
// refused beyond them with a message that names the line.
void BatchCsvTest::input_beyond_the_limits_is_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, record_bytes);
    QFETCH(int, input_bytes);
    QFETCH(QString, message);
    QFETCH(int, records);
    tables::CsvLimits limits;
    limits.record_bytes = static_cast<std::size_t>(record_bytes);
    if (input_bytes >= 0)
        limits.input_bytes = static_cast<std::size_t>(input_bytes);

    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(1 << 20)}) {
        files::MemorySource source = memory_source(bytes, chunk);
        tables::CsvReader reader(source, 4, limits);
        tables::Record record;
        int count = 0;
        QString error;
        try {
            if (reader.read_header(record, tables::TableColumns::known_names)) {
                ++count;
                while (reader.next(record))
                    ++count;
            }
        } catch (const files::FileError &failure) {
            error = QString::fromUtf8(failure.what());
        }
        QCOMPARE(error, message);
        if (message.isEmpty())
            QCOMPARE(count, records);
    }
}

void BatchCsvTest::writes_quotes_where_needed_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("plain") << ',' << QStringList{"a", " b ", ""} << QByteArray("a, b ,\r\n");
    QTest::newRow("the separator") << ',' << QStringList{"12,5", "x;y"} << QByteArray("\"12,5\",x;y\r\n");
    QTest::newRow("another separator") << ';' << QStringList{"12,5", "x;y"} << QByteArray("12,5;\"x;y\"\r\n");
    QTest::newRow("tab") << '\t' << QStringList{"a\tb", "c,d;e"} << QByteArray("\"a\tb\"\tc,d;e\r\n");
    QTest::newRow("quotes doubled") << ',' << QStringList{"say \"hi\"", "\""}
                                    << QByteArray("\"say \"\"hi\"\"\",\"\"\"\"\r\n");
    QTest::newRow("line breaks") << ',' << QStringList{"1\n2", "3\r"} << QByteArray("\"1\n2\",\"3\r\"\r\n");
    QTest::newRow("longer than the buffer")
        << ',' << QStringList{QString(20, u'x') + ",", "y"} << "\"" + QByteArray(20, 'x') + ",\",y\r\n";
}

void BatchCsvTest::writes_quotes_where_needed()
{
    QFETCH(char, separator);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, bytes);
    QCOMPARE(written(separator, {fields}), bytes);
}

void BatchCsvTest::written_fields_read_back_unchanged()
{
    const QList<QStringList> records = {
        {"S", "Фирма", "x"},
        {"1", "ООО \"Рога, копыта; и\tк°\"", "\r\n"},
        {"", " ", "\"\""},
        {"a\rb", "\n", "end"},
    };
    for (const char separator : tables::separator_candidates) {
        const Reading reading =
            read_all(written(separator, records), 3, 4, tables::TableColumns::known_names);
        QCOMPARE(reading.separator, separator);
        QList<QStringList> read_back;
        for (const ReadRecord &record : reading.records)
            read_back << record.fields;
        QCOMPARE(read_back, records);
    }
}

void BatchCsvTest::decimal_comma_trades_comma_and_point_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<QByteArray>("comma");

    QTest::newRow("comma") << QByteArray("12,5") << QByteArray("12,5") << QByteArray("12.5");
    QTest::newRow("point") << QByteArray("16.67") << QByteArray("16.67") << QByteArray("16,67");
    QTest::newRow("both") << QByteArray("1.000,5") << QByteArray("1.000,5") << QByteArray("1,000.5");
    QTest::newRow("neither") << QByteArray(" -1E3") << QByteArray(" -1E3") << QByteArray(" -1E3");
}

void BatchCsvTest::decimal_comma_trades_comma_and_point()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, point);
    QFETCH(QByteArray, comma);

    std::string as_point = text.toStdString();
    tables::to_number_grammar(as_point, tables::DecimalSeparator::Point);
    QCOMPARE(QByteArray::fromStdString(as_point), point);
    std::string as_comma = text.toStdString();
    tables::to_number_grammar(as_comma, tables::DecimalSeparator::Comma);
    QCOMPARE(QByteArray::fromStdString(as_comma), comma);
    tables::to_number_grammar(as_comma, tables::DecimalSeparator::Comma);
    QCOMPARE(QByteArray::fromStdString(as_comma), text);
}

void BatchCsvTest::header_columns_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QList<int>>("inputs");
    QTest::addColumn<QList<int>>("rates"); // -1: no column

    const QList<int> no_rates(13, -1);
    QTest::newRow("in order") << QByteArray("S,pz,n,w,K,y3,y4") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                              << no_rates;
    QTest::newRow("any order, others between")
        << QByteArray("y4;Фирма;K;y3;w;ИНН;n;pz;S") << QList<int>{8, 7, 6, 4, 2, 3, 0} << no_rates;
    QList<int> three_rates = no_rates;
    three_rates[0] = 7;
    three_rates[1] = 9;
    three_rates[12] = 0;
    QTest::newRow("rates") << QByteArray("ст.13,S,pz,n,w,K,y3,ст.1,y4,ст 2,ст,Ставка 3")
                           << QList<int>{1, 2, 3, 4, 5, 6, 8} << three_rates;
    QList<int> rates_by_caption = no_rates;
    rates_by_caption[7] = 7;
    rates_by_caption[12] = 8;
    QTest::newRow("as the windows name them")
        << QByteArray("Выручка;% прямых затрат;ЧИСЛЕННОСТЬ СОТРУДНИКОВ;средняя з/пл;"
                      "Среднегодовая стоимость имущества;\"Хозяйственные\nрасходы\";Реклама;"
                      "Взнос на нужды образовательных учереждений (ст. 8);Налог на прибыль (ст.13)")
        << QList<int>{0, 1, 2, 3, 4, 5, 6} << rates_by_caption;
}

void BatchCsvTest::header_columns()
{
    QFETCH(QByteArray, header);
    QFETCH(QList<int>, inputs);
    QFETCH(QList<int>, rates);

    const Reading reading = read_all(header + "\n", 1 << 20, 1024, tables::TableColumns::known_names);
    const tables::TableColumns columns = columns_of(header);
    QList<int> input_columns;
    for (const std::size_t column : columns.inputs)
        input_columns << static_cast<int>(column);
    QList<int> rate_columns;
    for (const auto &column : columns.rates)
        rate_columns << (column ? static_cast<int>(*column) : -1);
    QCOMPARE(input_columns, inputs);
    QCOMPARE(rate_columns, rates);
    QCOMPARE(columns.width, static_cast<std::size_t>(reading.records.first().fields.size()));
}

void BatchCsvTest::header_faults_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("message");

    QTest::newRow("one missing") << QByteArray("S;pz;n;w;K;y3")
                                 << "t.csv, строка 1: в заголовке нет обязательного столбца «y4» (Реклама)";
    QTest::newRow("other names") << QByteArray("Sales,pz,Number,w,K,y3,y4")
                                 << "t.csv, строка 1: в заголовке нет обязательных столбцов «S» (Выручка), "
                                    "«n» (Численность сотрудников)";
    QTest::newRow("input twice")
        << QByteArray("S,pz,n,w,K,y3,y4,S")
        << "t.csv, строка 1: столбец «S» встречается в заголовке дважды (столбцы 1 и 8)";
    QTest::newRow("input by its symbol and its caption")
        << QByteArray("S,pz,n,w,K,y3,y4,выручка")
        << "t.csv, строка 1: столбцы 1 «S» и 8 «выручка» оба означают «S» (Выручка)";
    QTest::newRow("rate twice")
        << QByteArray("ст.4,S,pz,n,w,K,y3,y4,ст.4")
        << "t.csv, строка 1: столбец «ст.4» встречается в заголовке дважды (столбцы 1 и 9)";
    QTest::newRow("rate by its number and its caption")
        << QByteArray("Ст. 13;S;pz;n;w;K;y3;y4;Налог на прибыль (ст. 13)")
        << "t.csv, строка 1: столбцы 1 «Ст. 13» и 9 «Налог на прибыль (ст. 13)» оба означают «ст.13» "
           "(Налог на прибыль (ст. 13))";
    QTest::newRow("text after a closing quote") << QByteArray(
        "S,pz,n,w,K,y3,y4,\"a\"b") << "t.csv, строка 1: поле 8: после закрывающей кавычки идёт другой текст";
}

void BatchCsvTest::header_faults()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, message);

    try {
        columns_of(header);
        QFAIL("no error");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void BatchCsvTest::rates_file_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decimal_comma");
    QTest::addColumn<QStringList>("rates");

    QStringList defaults;
    for (const std::string_view text : calc::rate_design_texts)
        defaults << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QStringList changed = defaults;
    changed[0] = "20";
    changed[12] = "24.5";
    QTest::newRow("two rates") << QByteArray("ст.13;ст.1\r\n24.5;20\r\n") << false << changed;
    QTest::newRow("empty cell keeps the default")
        << QByteArray("ст.13,ст.1,ст.2\n24.5,20,\n\n") << false << changed;
    QTest::newRow("decimal comma") << QByteArray("\xEF\xBB\xBFст.13;ст.1\n24,5;20\n") << true << changed;
}

void BatchCsvTest::rates_file()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decimal_comma);
    QFETCH(QStringList, rates);

    files::MemorySource source = memory_source(bytes, 2);
    const tables::BaseRates base = tables::BaseRates::read(
        source, decimal_comma ? tables::DecimalSeparator::Comma : tables::DecimalSeparator::Point);
    QStringList texts;
    for (const std::string &text : base.texts)
        texts << QString::fromStdString(text);
    QCOMPARE(texts, rates);
}

void BatchCsvTest::rates_file_faults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decimal_comma");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty")
        << QByteArray() << false
        << "t.csv: файл ставок пуст: нужны строка заголовка со ставками ст.1 … ст.13 и строка ставок";
    QTest::newRow("no row") << QByteArray("ст.1\n\n") << false
                            << "t.csv: в файле ставок нет строки ставок после заголовка";
    QTest::newRow("two rows") << QByteArray("ст.1\n1\n\n2\n") << false
                              << "t.csv, строка 4: в файле ставок больше одной строки ставок";
    QTest::newRow("not a rate")
        << QByteArray("ст.1;S\n1;2\n") << false
        << "t.csv, строка 1: столбец «S» — не ставка: в файле ставок бывают только столбцы ст.1 … ст.13";
    QTest::newRow("rate twice")
        << QByteArray("ст.2,ст.2\n1,2\n") << false
        << "t.csv, строка 1: столбец «ст.2» встречается в заголовке дважды (столбцы 1 и 2)";
    QTest::newRow("fields missing") << QByteArray("ст.1,ст.2\n1\n") << false
                                    << "t.csv, строка 2: в строке полей: 1, а столбцов в заголовке: 2";
    QTest::newRow("too large") << QByteArray("ст.3\n1E400\n") << false
                               << "t.csv, строка 2: ставка «ст.3»: Floating point overflow";
}

void BatchCsvTest::rates_file_faults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decimal_comma);
    QFETCH(QString, message);

    files::MemorySource source = memory_source(bytes, 1 << 20);
    try {
        tables::BaseRates::read(
            source, decimal_comma ? tables::DecimalSeparator::Comma : tables::DecimalSeparator::Point);
        QFAIL("no error");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

// Under the decimal comma the reader is handed "16,67" for the user's
// "16.67"; the message still shows what the user wrote.
void BatchCsvTest::rates_file_refusal_quotes_the_users_text()
{
    std::size_t position = 0;
    try {
        calc::parse_number("16,67");
    } catch (const calc::InvalidNumberText &error) {
        position = error.position();
    }
    QCOMPARE(position, std::size_t(3));

    files::MemorySource source = memory_source("ст.1\n16.67\n", 1 << 20);
    try {
        tables::BaseRates::read(source, tables::DecimalSeparator::Comma);
        QFAIL("no error");
    } catch (const files::FileError &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.startsWith("t.csv, строка 2: ставка «ст.1»: "), qPrintable(message));
        QVERIFY2(message.contains("\"16.67\""), qPrintable(message));
        QVERIFY2(!message.contains("16,67"), qPrintable(message));
        QVERIFY2(message.contains(QString::number(position)), qPrintable(message));
    }
}

QTEST_APPLESS_MAIN(BatchCsvTest)

#include "tst_batch_csv.moc"
