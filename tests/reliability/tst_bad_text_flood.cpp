// The output window's "&Просмотр" under a flood of bad texts: all twenty
// fields of the input and rate table windows filled with junk, empty texts,
// 10 000-character texts, huge exponents and characters that cannot be seen,
// from a fixed random seed. Every press ends in results or in one clear and
// whole message of the computation; a run refused for its texts writes no
// field, and a run stopped by an arithmetic error writes only the results
// before the stop. Either way no field keeps a text of an earlier run: the
// fields the run did not write are emptied.
//
// What each press must do is worked out independently of the program: which
// texts are number texts (and where the first bad character is) by the
// automaton of tests/fuzz/number_grammar.h, which values are beyond the
// double range by the C library's reading.

#include "controls.h"
#include "number_grammar.h"
#include "window_set_fixture.h"

#include "calc/tax_computation.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <array>
#include <cmath>
#include <random>

namespace {

constexpr int flood_runs = 300;
constexpr std::mt19937::result_type flood_seed = 20260315;
constexpr int long_text_length = 10000;

const QString overflow = QStringLiteral("Floating point overflow.");
const QString division_by_zero = QStringLiteral("Floating point division by zero.");
const QString invalid_operation = QStringLiteral("Invalid floating point operation.");

constexpr std::size_t field_count = calc::input_count + calc::rate_count;

QList<QLineEdit *> text_fields()
{
    const QList<QLineEdit *> inputs{control<QLineEdit>(Form20, "Edit1"), control<QLineEdit>(Form20, "Edit2"),
        control<QLineEdit>(Form20, "Edit3"), control<QLineEdit>(Form20, "Edit4"),
        control<QLineEdit>(Form20, "Edit5"), control<QLineEdit>(Form20, "Edit6"),
        control<QLineEdit>(Form20, "Edit7")};
    return inputs + Form3->rate_fields();
}

QString caption_of(std::size_t field)
{
    const std::string_view caption = field < calc::input_count
        ? calc::input_captions[field]
        : calc::rate_table_captions[field - calc::input_count];
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

// A text as a message quotes it: controls, format characters and line and
// paragraph separators written as \uXXXX (\UXXXXXXXX beyond U+FFFF).
QString quoted(const QString &text)
{
    QString shown;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += c <= 0xFFFF
                ? QStringLiteral("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0')
                : QStringLiteral("\\U") + QString::number(uint(c), 16).toUpper().rightJustified(8, u'0');
            break;
        default:
            shown += QStringView(QChar::fromUcs4(c));
        }
    }
    return shown;
}

// The message of a refused text, as the error box shows it: an empty field
// (or one of spaces only) says so; otherwise the text is quoted with the
// position of its first bad character, and a comma there brings a word on
// the decimal separator.
QString invalid_text_message(std::size_t field, const QString &text, std::size_t position)
{
    const QString field_named = QStringLiteral("Поле \"") + caption_of(field) + u'"';
    if (text.count(u' ') == text.size())
        return field_named + QStringLiteral(" не заполнено.");
    // Joined, not formatted: a bad text may hold "%1".
    QString message = field_named + QStringLiteral(" содержит неверное число \"") + quoted(text)
        + QStringLiteral("\": ошибка в символе ") + QString::number(position);
    if (position <= std::size_t(text.size()) && text[qsizetype(position) - 1] == u',')
        message += QStringLiteral(". Десятичный разделитель — точка, а не запятая");
    return message + u'.';
}

// ---- the bad texts -----------------------------------------------------

class BadTexts {
public:
    explicit BadTexts(std::mt19937::result_type seed)
        : random_(seed)
    {
    }

    // Twenty texts: the design defaults with one to three of them spoilt;
    // or every text drawn afresh; or every text a number, large, small or
    // zero, so that the computation itself overflows or divides by zero.
    // Half of the texts drawn afresh stay the default.
    std::array<QString, field_count> for_a_run(const std::array<QString, field_count> &defaults)
    {
        std::array<QString, field_count> texts = defaults;
        switch (below(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            for (int spoilt = 1 + below(3); spoilt > 0; --spoilt)
                texts[static_cast<std::size_t>(below(field_count))] = any_text();
            break;
        case 4:
        case 5:
        case 6:
            for (QString &text : texts)
                if (below(2) == 0)
                    text = any_text();
            break;
        default:
            for (QString &text : texts)
                if (below(2) == 0)
                    text = below(2) == 0 ? extreme_value() : small_value();
            break;
        }
        return texts;
    }

private:
    int below(std::size_t bound) { return static_cast<int>(random_() % bound); }

    QString any_text()
    {
        switch (below(7)) {
        case 0:
            return QString();
        case 1:
            return junk(1 + below(20));
        case 2:
            return number_text();
        case 3:
            return huge_exponent();
        case 4:
            return long_text();
        case 5:
            return almost_a_number();
        default:
            return small_value();
        }
    }

    QString junk(int length)
    {
        // Digits and the number's own characters among letters, Cyrillic,
        // markup, a no-break space, an Arabic-Indic and a full-width digit,
        // and characters that cannot be seen: a right-to-left mark, a zero
        // width space, a byte order mark and NUL.
        static const QString alphabet =
            QStringLiteral("0123456789  +-..,EeeE abxzАБВжё\t<>&/%;'\"\\\u00A0\u0661\uFF10"
                           "\u200F\u200B\uFEFF")
            + QChar(u'\0');
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[below(static_cast<std::size_t>(alphabet.size()))];
        return text;
    }

    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }

    QString number_text()
    {
        QString text = QString(below(3), u' ');
        text += QStringList{QString(), QStringLiteral("+"), QStringLiteral("-")}[below(3)];
        text += digits(below(10));
        if (below(2) == 0)
            text += u'.' + digits(below(6));
        if (below(3) == 0)
            text += QStringLiteral("Ee")[below(2)]
                + QStringList{QString(), QStringLiteral("+"), QStringLiteral("-")}[below(3)]
                + QString::number(below(40));
        return text;
    }

    QString huge_exponent()
    {
        static const QStringList texts{
            QStringLiteral("1E400"),
            QStringLiteral("-2.5e+99999"),
            QStringLiteral("9e-99999"),
            QStringLiteral("0e99999"),
            QStringLiteral(".E4000"),
            QStringLiteral("1E308"),
            QStringLiteral("1e-320"),
            QStringLiteral("1E36"),
            QStringLiteral("-1E200"),
            QStringLiteral("1E2147483648"),
            QStringLiteral("1e+"),
            QStringLiteral("5E-"),
        };
        if (below(4) == 0)
            return QStringLiteral("1e") + digits(long_text_length - 2);
        return texts[below(static_cast<std::size_t>(texts.size()))];
    }

    QString long_text()
    {
        switch (below(5)) {
        case 0:
            return QStringLiteral("1") + digits(long_text_length - 1);
        case 1:
            return QStringLiteral("0.") + QString(long_text_length - 3, u'0') + u'1';
        case 2:
            return QString(long_text_length, u' ');
        case 3:
            return QStringLiteral("1") + QString(long_text_length - 1, u' ');
        default:
            return junk(long_text_length);
        }
    }

    QString almost_a_number()
    {
        static const QStringList texts{
            QStringLiteral("12,5"),
            QStringLiteral("16.67 "),
            QStringLiteral(" "),
            QStringLiteral("-"),
            QStringLiteral("+-1"),
            QStringLiteral("1.2.3"),
            QStringLiteral("1E"),
            QStringLiteral("\t5"),
            QStringLiteral("٣"),
            QStringLiteral("１"),
            QStringLiteral("1_000"),
            QStringLiteral("0x10"),
            QStringLiteral("inf"),
            QStringLiteral("NaN"),
            QStringLiteral("1e5.5"),
            QStringLiteral("<b>5</b>"),
        };
        return texts[below(static_cast<std::size_t>(texts.size()))];
    }

    QString extreme_value()
    {
        static const QStringList texts{QStringLiteral("1E200"), QStringLiteral("-3E300"),
            QStringLiteral("1.7E308"), QStringLiteral("1e-300"), QStringLiteral("4E36"),
            QStringLiteral("-1E154")};
        return texts[below(static_cast<std::size_t>(texts.size()))];
    }

    QString small_value()
    {
        static const QStringList texts{QStringLiteral("0"), QStringLiteral("-0"), QStringLiteral("."),
            QStringLiteral("0.0"), QStringLiteral("1e-30"), QStringLiteral("-1e-300")};
        return texts[below(static_cast<std::size_t>(texts.size()))];
    }

    std::mt19937 random_;
};

// ---- what a press must do ----------------------------------------------

enum class Outcome { computed, refused_text, overflow_in_texts, undecided };

struct Expectation {
    Outcome outcome = Outcome::computed;
    QString message; // for a refused text, and for an overflowing one
    long double revenue = 0;
    long double overhead = 0;
    long double advertising = 0;
};

// The texts are read in order, inputs first; the first one that is not a
// number text, or whose value is beyond the double range, ends the run.
Expectation expectation_for(const std::array<QString, field_count> &texts)
{
    Expectation expected;
    std::array<long double, field_count> values{};
    for (std::size_t field = 0; field < field_count; ++field) {
        const std::string text = texts[field].toStdString();
        if (const auto position = number_grammar::first_invalid(text)) {
            expected.outcome = Outcome::refused_text;
            expected.message = invalid_text_message(field, texts[field], *position);
            return expected;
        }
        const auto reference = number_grammar::reference_of(text);
        if (reference.outcome == number_grammar::Outcome::overflows) {
            expected.outcome = Outcome::overflow_in_texts;
            expected.message = overflow;
            return expected;
        }
        if (reference.outcome == number_grammar::Outcome::either) {
            expected.outcome = Outcome::undecided;
            return expected;
        }
        values[field] = reference.value;
    }
    expected.revenue = values[0];
    expected.overhead = values[5];
    expected.advertising = values[6];
    return expected;
}

// A result as the writer writes it: fixed point with two decimals, at
// least 10 characters; or, from 2^120 on, scientific in exactly ten.
bool is_written_number(const QString &text)
{
    static const QRegularExpression fixed_point(QStringLiteral("^ *-?[0-9]+\\.[0-9][0-9]$"));
    static const QRegularExpression scientific(QStringLiteral("^[ -][1-9]\\.[0-9]E[+-][0-9]{4}$"));
    if (scientific.match(text).hasMatch())
        return text.size() == 10;
    return fixed_point.match(text).hasMatch() && text.size() >= 10
        && (text.size() == 10 || !text.startsWith(u' '));
}

// Whether a result field shows this value, within the writer's rounding.
bool shows_value(const QString &field_text, long double value)
{
    const auto shown = number_grammar::reference_of(field_text.toStdString());
    const long double allowed =
        field_text.contains(u'E') ? 0.051L * std::fabs(value) : 0.005L + 1e-15L * std::fabs(value);
    return std::fabs(shown.value - value) <= allowed;
}

// The result fields get texts no result can have, so that what a press
// writes shows.
QString mark(int run, qsizetype position)
{
    return QStringLiteral("прежнее %1.%2").arg(run).arg(position);
}

QString shortened(const QString &text)
{
    return text.size() <= 40 ? text : text.left(40) + QStringLiteral("...(%1 characters)").arg(text.size());
}

QString described(int run, const std::array<QString, field_count> &texts)
{
    QStringList shown;
    for (const QString &text : texts)
        shown << u'"' + shortened(text) + u'"';
    return QStringLiteral("run %1, texts %2").arg(run).arg(shown.join(u' '));
}

} // namespace

class BadTextFloodTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    void every_press_ends_in_results_or_one_message();
    void markup_in_a_refused_text_is_shown_as_typed_data();
    void markup_in_a_refused_text_is_shown_as_typed();

private:
    WindowSetFixture program_;
};

void BadTextFloodTest::init()
{
    CHECKED(program_.set_up());
    kit::show(Form5);
}

void BadTextFloodTest::cleanup()
{
    program_.tear_down();
}

void BadTextFloodTest::every_press_ends_in_results_or_one_message()
{
    const QList<QLineEdit *> fields = text_fields();
    const QList<QLineEdit *> results = Form5->result_fields();
    QCOMPARE(fields.size(), qsizetype(field_count));
    std::array<QString, field_count> defaults;
    for (std::size_t i = 0; i < field_count; ++i)
        defaults[i] = fields[static_cast<qsizetype>(i)]->text();

    ModalCatcher &catcher = program_.catcher();
    BadTexts bad_texts(flood_seed);
    QMap<QString, int> tally;
    for (int run = 1; run <= flood_runs; ++run) {
        const std::array<QString, field_count> texts = bad_texts.for_a_run(defaults);
        for (std::size_t i = 0; i < field_count; ++i)
            fields[static_cast<qsizetype>(i)]->setText(texts[i]);
        for (qsizetype position = 1; position <= results.size(); ++position)
            results[position - 1]->setText(mark(run, position));
        const qsizetype boxes_before = catcher.boxes().size();

        control<QPushButton>(Form5, "BitBtn4")->click();

        const QString run_texts = described(run, texts);
        const QStringList messages = catcher.texts().mid(boxes_before);
        QVERIFY2(messages.size() <= 1, qPrintable(run_texts + ": more than one box"));
        qsizetype written = 0;
        while (written < results.size() && !results[written]->text().isEmpty())
            ++written;
        for (qsizetype position = 1; position <= results.size(); ++position) {
            const QString shown = results[position - 1]->text();
            if (position <= written)
                QVERIFY2(is_written_number(shown),
                    qPrintable(
                        run_texts + QStringLiteral(": position %1 shows \"%2\"").arg(position).arg(shown)));
            else
                QVERIFY2(shown.isEmpty(),
                    qPrintable(run_texts
                        + QStringLiteral(": position %1 shows \"%2\" after the stop")
                              .arg(position)
                              .arg(shown)));
        }

        const Expectation expected = expectation_for(texts);
        const QString message = messages.value(0);
        switch (expected.outcome) {
        case Outcome::refused_text:
        case Outcome::overflow_in_texts:
            QVERIFY2(messages == QStringList{expected.message},
                qPrintable(run_texts
                    + QStringLiteral(": message \"%1\", expected \"%2\"")
                          .arg(shortened(message), shortened(expected.message))));
            QVERIFY2(written == 0, qPrintable(run_texts + ": a refused run wrote results"));
            ++tally[expected.outcome == Outcome::refused_text
                    ? QStringLiteral("refused for a bad text")
                    : QStringLiteral("refused for a value beyond range")];
            break;
        case Outcome::undecided:
            QVERIFY2(messages.isEmpty()
                    ? written == results.size()
                    : message == overflow || message == division_by_zero || message == invalid_operation,
                qPrintable(run_texts));
            ++tally[QStringLiteral("at the limit of the double range")];
            break;
        case Outcome::computed:
            if (messages.isEmpty()) {
                QVERIFY2(
                    written == results.size(), qPrintable(run_texts + ": results missing without a message"));
                QVERIFY2(expected.revenue != 0, qPrintable(run_texts + ": a zero revenue gave every result"));
                QVERIFY2(shows_value(results[0]->text(), expected.revenue)
                        && shows_value(results[16]->text(), expected.overhead)
                        && shows_value(results[18]->text(), expected.advertising),
                    qPrintable(run_texts + ": the inputs shown unchanged differ from the texts"));
                ++tally[QStringLiteral("results")];
            } else {
                QVERIFY2(message == overflow || message == division_by_zero || message == invalid_operation,
                    qPrintable(run_texts + QStringLiteral(": message \"%1\"").arg(shortened(message))));
                QVERIFY2(
                    written < results.size(), qPrintable(run_texts + ": a stopped run wrote every result"));
                if (message != overflow)
                    QVERIFY2(written == 25 && expected.revenue == 0,
                        qPrintable(run_texts + ": a division stopped the run elsewhere than at the revenue"));
                ++tally[QStringLiteral("stopped: ") + message];
            }
            break;
        }
    }
    QStringList summary;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        summary << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%d presses: %s", flood_runs, qPrintable(summary.join(QStringLiteral(", "))));
}

void BadTextFloodTest::markup_in_a_refused_text_is_shown_as_typed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a tag") << QStringLiteral("<b>5</b>");
    QTest::newRow("an entity") << QStringLiteral("&lt;5");
    QTest::newRow("a line break tag") << QStringLiteral("5<br>6");
}

// The error box shows the message as it stands: a refused text that looks
// like markup is not read as markup.
void BadTextFloodTest::markup_in_a_refused_text_is_shown_as_typed()
{
    QFETCH(QString, text);
    control<QLineEdit>(Form20, "Edit1")->setText(text);
    ModalCatcher &catcher = program_.catcher();
    QString shown;
    catcher.on_box([&shown](QMessageBox *box) {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QTextDocument document;
        if (label != nullptr
            && (label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))))
            document.setHtml(label->text());
        else if (label != nullptr)
            document.setPlainText(label->text());
        shown = document.toPlainText();
    });

    control<QPushButton>(Form5, "BitBtn4")->click();

    const QString message = invalid_text_message(0, text, *number_grammar::first_invalid(text.toStdString()));
    QCOMPARE(catcher.texts(), QStringList{message});
    QCOMPARE(shown, message);
}

QTEST_MAIN(BadTextFloodTest)
#include "tst_bad_text_flood.moc"
