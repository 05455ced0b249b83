// The batch program and the output window give the same 27 texts and the
// same error for the same twenty texts.

#include "controls.h"
#include "window_set_fixture.h"

#include "calc/tax_computation.h"
#include "shell/window_set.h"
#include "tables/csv.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

QLineEdit *field_of(const QString &window, int number)
{
    return control_of<QLineEdit>(window, QStringLiteral("Edit%1").arg(number));
}

QStringList design_texts()
{
    QStringList texts = {"1000000", "80", "8", "3000", "200000", "10000", "8000"};
    for (const std::string_view rate : calc::rate_design_texts)
        texts << QString::fromUtf8(rate.data(), static_cast<qsizetype>(rate.size()));
    return texts;
}

enum { S, pz, n, w, K, y3, y4 };
constexpr int rate(int number)
{
    return y4 + number;
}

QStringList design_with(std::initializer_list<std::pair<int, QString>> changes)
{
    QStringList texts = design_texts();
    for (const auto &[index, text] : changes)
        texts[index] = text;
    return texts;
}

// The twenty texts as a one-row table: the inputs and rates by name, every
// field quoted, so that it reads exactly as its text.
QByteArray table_of(const QStringList &texts)
{
    QStringList names;
    for (const std::string_view symbol : calc::input_symbols)
        names << QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    for (const std::string_view caption : calc::rate_captions)
        names << QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    QStringList fields;
    for (const QString &text : texts)
        fields << u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return (names.join(u';') + QStringLiteral("\r\n") + fields.join(u';') + QStringLiteral("\r\n")).toUtf8();
}

class BytesSource : public files::ByteSource {
public:
    explicit BytesSource(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
    }
    const std::string &name() const override { return name_; }
    std::size_t read(char *buffer, std::size_t size) override
    {
        const auto count = static_cast<std::size_t>(
            std::min<qsizetype>(static_cast<qsizetype>(size), bytes_.size() - offset_));
        std::memcpy(buffer, bytes_.constData() + offset_, count);
        offset_ += static_cast<qsizetype>(count);
        return count;
    }

private:
    std::string name_ = "output";
    QByteArray bytes_;
    qsizetype offset_ = 0;
};

// What one run shows: the 27 result texts and the error message ("" for none).
struct Shown {
    QStringList results;
    QString error;
};

Shown batch_row(const QStringList &texts)
{
    // The windows' grammar: "." is the decimal point, whatever the table's
    // numbers show.
    QProcess process;
    process.start(QStringLiteral(KALVENTA_BATCH_BINARY), {QStringLiteral("--decimal-point")});
    process.write(table_of(texts));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {{}, QStringLiteral("kalventa-batch did not end")};
    if (!process.readAllStandardError().isEmpty())
        return {{}, QStringLiteral("kalventa-batch wrote to standard error")};

    BytesSource source(process.readAllStandardOutput());
    tables::CsvReader reader(source);
    tables::Record record;
    reader.read_header(record, [](const tables::Record &) { return std::size_t{0}; });
    if (!reader.next(record) || record.fields.size() != 20 + 27 + 1)
        return {{}, QStringLiteral("no output row")};
    Shown shown;
    const auto text_of = [&record](std::size_t k) {
        return QString::fromUtf8(record.fields[k].data(), static_cast<qsizetype>(record.fields[k].size()));
    };
    for (std::size_t k = 20; k < 47; ++k)
        shown.results << text_of(k);
    shown.error = text_of(47);
    return shown;
}

} // namespace

class BatchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    void the_batch_program_starts_from_the_rate_tables_design();
    void same_texts_as_the_output_window_data();
    void same_texts_as_the_output_window();

private:
    Shown window_view(const QStringList &texts);

    WindowSetFixture windows_;
};

void BatchWindowTest::init()
{
    CHECKED(windows_.set_up());
}

void BatchWindowTest::cleanup()
{
    windows_.tear_down();
}

// Types the twenty texts into the input and rate table windows and presses
// "&Просмотр" in the output window.
Shown BatchWindowTest::window_view(const QStringList &texts)
{
    for (int number = 1; number <= 7; ++number)
        field_of(QStringLiteral("Form20"), number)->setText(texts[number - 1]);
    for (int number = 1; number <= 13; ++number)
        field_of(QStringLiteral("Form3"), number)->setText(texts[rate(number)]);
    control_of<QPushButton>(QStringLiteral("Form5"), QStringLiteral("BitBtn4"))->click();

    Shown shown;
    for (int number = 1; number <= 27; ++number) {
        const QString text = field_of(QStringLiteral("Form5"), number)->text();
        qsizetype padding = 0;
        while (padding < text.size() && text[padding] == u' ')
            ++padding;
        shown.results << text.mid(padding);
    }
    const QStringList boxes = windows_.catcher().texts();
    shown.error = boxes.isEmpty() ? QString() : boxes.join(u'|');
    return shown;
}

void BatchWindowTest::the_batch_program_starts_from_the_rate_tables_design()
{
    for (int number = 1; number <= 13; ++number)
        QCOMPARE(field_of(QStringLiteral("Form3"), number)->text(), design_texts()[rate(number)]);
}

void BatchWindowTest::same_texts_as_the_output_window_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("fails");

    QTest::newRow("design") << design_texts() << false;
    QTest::newRow("awkward figures") << design_with({{S, "1234567.891"}, {pz, "77.7"}, {n, "13"},
        {w, "2718.28"}, {K, "314159.26"}, {y3, "0.015"}, {y4, "1E3"}, {rate(1), "18"}})
                                     << false;
    QTest::newRow("negative result and -0.00") << design_with({{S, "100000"}, {y4, "-0.001"}}) << false;
    QTest::newRow("leading spaces and signs")
        << design_with({{S, "  +1000000"}, {rate(13), " 20."}}) << false;
    QTest::newRow("scientific form") << design_with({{S, "1E37"}, {K, "-2e36"}}) << false;
    QTest::newRow("stop at position 26") << design_with({{S, "0"}}) << true;
    QTest::newRow("0/0 at position 26") << QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
        "0", "0", "0", "0", "0", "0", "0", "0", "0"}
                                        << true;
    QTest::newRow("overflow while reading") << design_with({{S, "1E400"}}) << true;
    QTest::newRow("overflow while reading a rate") << design_with({{rate(13), "-1e400"}}) << true;
    QTest::newRow("overflow at position 2") << design_with({{S, "1E308"}, {rate(1), "200"}}) << true;
    QTest::newRow("comma refused") << design_with({{S, "12,5"}}) << true;
    QTest::newRow("space after the number refused") << design_with({{rate(1), "16.67 "}}) << true;
    QTest::newRow("empty revenue refused") << design_with({{S, ""}}) << true;
    QTest::newRow("quotes and Cyrillic refused") << design_with({{n, "восемь \"8\""}}) << true;
    QTest::newRow("later rate refused") << design_with({{rate(7), "1.5%"}}) << true;
}

void BatchWindowTest::same_texts_as_the_output_window()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, fails);

    const Shown window = window_view(texts);
    QCOMPARE(window.error.isEmpty(), !fails);
    const Shown batch = batch_row(texts);
    // A refusal of the comma names, in a table, the option that reads it.
    QString expected_error = window.error;
    const QString comma_hint = QStringLiteral("Десятичный разделитель — точка, а не запятая.");
    if (expected_error.endsWith(comma_hint)) {
        expected_error.chop(1);
        expected_error +=
            QStringLiteral(" (задан параметром --decimal-point; запятую читает --decimal-comma)");
    }
    QCOMPARE(batch.error, expected_error);
    QCOMPARE(batch.results, window.results);
}

QTEST_MAIN(BatchWindowTest)

#include "tst_batch_window.moc"
