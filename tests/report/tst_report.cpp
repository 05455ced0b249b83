#include "case_fixtures.h"
#include "controls.h"
#include "open_watch.h"
#include "scratch_mount.h"
#include "window_set_fixture.h"

#include "calc/indicators.h"
#include "cases/case_figures.h"
#include "report/report_document.h"
#include "report/report_pages.h"
#include "report/report_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <stdexcept>

Q_DECLARE_METATYPE(cases::Case)

namespace {

// The text a reader finds in a PDF, its spaces (no-break ones too) made
// single spaces, so that a table's cells and a number's digit groups read as
// they are written.
QString text_of_pdf(const QString &path)
{
    QString text = QString::fromUtf8(output_of(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    text.replace(QChar(0x00A0), u' ');
    return text.simplified();
}

// The 27 values of the design firm as a Russian document writes them (the
// PDF's text, its no-break spaces made plain ones).
const QStringList design_firm_values{"1 000 000,00", "166 700,00", "800 000,00", "133 360,00", "33 340,00",
    "833 300,00", "20 832,50", "12 499,50", "24 000,00", "6 960,00", "864,00", "1 296,00", "360,00", "240,00",
    "2 880,00", "1 666,67", "10 000,00", "333,33", "8 000,00", "400,00", "740 619,17", "79 208,00",
    "27 722,80", "51 485,20", "374 448,13", "37,44", "5,15"};

// The lines `pdffonts` and `pdfimages -list` list, past their heading.
QStringList listed(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(2);
}

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init() { CHECKED(program_.set_up()); }
    void cleanup() { program_.tear_down(); }

    void pdf_holds_every_value_as_text_data();
    void pdf_holds_every_value_as_text();
    void pdf_is_a4_with_embedded_fonts_and_no_pictures();
    void pdf_of_a_computation_that_does_not_end_says_why_data();
    void pdf_of_a_computation_that_does_not_end_says_why();
    void report_item_shows_the_current_case();
    void report_window_is_usable_from_the_keyboard();
    void failed_pdf_save_keeps_the_old_file();
    void markup_in_the_case_shown_as_text();
    void long_unbroken_texts_break_within_the_page();

private:
    WindowSetFixture program_;
    QTemporaryDir dir_;
};

void ReportTest::pdf_holds_every_value_as_text_data()
{
    QTest::addColumn<cases::Case>("kept");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("words");

    // The comparable burden of the design firm: (33340 + 20832.5 + 12499.5 +
    // 240 + 2880 + 333.33 + 400 + 27722.8) / 833300 × 100 = 11.79 %, the
    // contributions (6960 + 864 + 1296 + 360) / 833300 × 100 = 1.14 %.
    QTest::newRow("a firm in profit") << firm_case() << design_firm_values
                                      << QStringList{"11,79", "1,14", "Нагрузка ниже среднеотраслевой да",
                                             "Зарплата ниже среднеотраслевой да", "Убыток нет", "12,5",
                                             "65 000", "март 2024 г.", "Петрова А. В.", "773601001"};
    cases::Case loss = firm_case();
    loss.inputs[0] = "100000";
    // A revenue of 100 000: VAT 16 670,00, a result of -40 787,20.
    QTest::newRow("a loss") << loss << QStringList{"100 000,00", "16 670,00", "-40 787,20", "-14 275,52"}
                            << QStringList{"Убыток да", "Убыток (налог на прибыль не уплачивается)"};
    cases::Case refund = firm_case();
    refund.inputs[1] = "120";
    refund.details.name = "ИП Сидоров";
    refund.details.inn = "500100732259";
    refund.details.kpp.clear();
    QTest::newRow("a VAT refund") << refund << QStringList{"-33 340,00"} << QStringList{"ИП Сидоров"};
    cases::Case no_sector = firm_case();
    no_sector.sector.reset();
    QTest::newRow("no sector averages")
        << no_sector << design_firm_values
        << QStringList{"нет строки показателей отрасли для 46, регион 77, 2024"};
}

// A reader finds the firm, its taxpayer number and every value in the PDF,
// as text.
void ReportTest::pdf_holds_every_value_as_text()
{
    QFETCH(cases::Case, kept);
    QFETCH(QStringList, values);
    QFETCH(QStringList, words);
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    const report::ReportInput input = report::report_of(kept, {}, QDate(2024, 4, 5));
    report::save_report_pdf(path, input);
    const QString text = text_of_pdf(path);

    QVERIFY(text.contains(QString::fromStdString(kept.details.name)));
    QVERIFY(text.contains(QStringLiteral("ИНН ") + QString::fromStdString(kept.details.inn)));
    QVERIFY(text.contains(QStringLiteral("05.04.2024")));
    QCOMPARE(input.figures.results.delivered, calc::result_count);
    for (const QString &value : values)
        QVERIFY2(text.contains(value), qPrintable(value));
    for (const std::string_view caption : calc::rate_table_captions)
        QVERIFY(text.contains(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()))));
    for (const QString &word : words)
        QVERIFY2(text.contains(word), qPrintable(word));
    const QString info = QString::fromUtf8(output_of(QStringLiteral("pdfinfo"), {path}));
    const QRegularExpression title(
        QStringLiteral("Title:\\s+") + QRegularExpression::escape(report::report_title(kept)) + u'\n');
    QVERIFY2(info.contains(title), qPrintable(info));
}

void ReportTest::pdf_is_a4_with_embedded_fonts_and_no_pictures()
{
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    report::save_report_pdf(path, report::report_of(firm_case(), {}, QDate(2024, 4, 5)));

    const QString info = QString::fromUtf8(output_of(QStringLiteral("pdfinfo"), {path}));
    QVERIFY2(info.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+59[56](\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
        qPrintable(info));
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    QVERIFY(pages >= 2);
    QVERIFY(text_of_pdf(path).contains(QStringLiteral("стр. %1 из %1").arg(pages)));

    const QStringList fonts = listed(output_of(QStringLiteral("pdffonts"), {path}));
    QVERIFY(!fonts.isEmpty());
    for (const QString &font : fonts) {
        // name, type (one or two words), encoding, emb, sub, uni, object, ID
        const QStringList columns = font.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(
            columns.size() >= 7 && columns[columns.size() - 5] == QLatin1String("yes"), qPrintable(font));
    }
    // Neither the text nor the bar is a picture.
    QCOMPARE(listed(output_of(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})), QStringList());
}

void ReportTest::pdf_of_a_computation_that_does_not_end_says_why_data()
{
    QTest::addColumn<cases::Case>("kept");
    QTest::addColumn<QStringList>("words");

    cases::Case stopped = firm_case();
    stopped.inputs[0] = "0";
    QTest::newRow("revenue 0") << stopped
                               << QStringList{
                                      "Расчет остановлен на позиции 26: Floating point division by zero.",
                                      "Расчет не завершен, поэтому сопоставимые показатели не определены"};
    cases::Case refused = firm_case();
    refused.inputs[1] = "12,5";
    QTest::newRow("a refused text")
        << refused
        << QStringList{
               "Расчет не выполнен: Поле \"% прямых затрат\" содержит неверное число \"12,5\": ошибка в "
               "символе 3. Десятичный разделитель — точка, а не запятая.",
               "«12,5»"};
    cases::Case no_revenue_without_vat = firm_case();
    no_revenue_without_vat.rates[0] = "100";
    QTest::newRow("revenue without VAT 0")
        << no_revenue_without_vat
        << QStringList{"Выручка без НДС равна нулю, поэтому доли от нее не определены",
               "Выручка без НДС не больше нуля, поэтому распределение выручки не показано"};
    cases::Case wrong_inn = firm_case();
    wrong_inn.details.inn = "7707083894";
    QTest::newRow("a wrong taxpayer number")
        << wrong_inn
        << QStringList{"(не прошел проверку: ИНН «7707083894»: не сходится "
                       "контрольная 10-я цифра"};
}

void ReportTest::pdf_of_a_computation_that_does_not_end_says_why()
{
    QFETCH(cases::Case, kept);
    QFETCH(QStringList, words);
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    report::save_report_pdf(path, report::report_of(kept, {}, QDate(2024, 4, 5)));
    const QString text = text_of_pdf(path);
    for (const QString &word : words)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" in: ") + text));
}

// "Отчет…" shows the case the windows hold: the details and the texts of
// the input and rate table windows, computed.
void ReportTest::report_item_shows_the_current_case()
{
    control<QAction>(Form_main, "ReportItem")->trigger();
    QVERIFY(report_window->isVisible());
    QCOMPARE(report_window->windowTitle(), QStringLiteral("Отчет"));
    const QString text = report_window->document()->toRawText();
    QVERIFY(text.contains(QStringLiteral("374\u00A0448,13")));
    QVERIFY(text.contains(QStringLiteral("не указано")));
    QCOMPARE(report_window->input().figures.results.delivered, calc::result_count);
    QVERIFY(program_.catcher().texts().isEmpty());
}

void ReportTest::report_window_is_usable_from_the_keyboard()
{
    report_window->show_report(firm_case());
    QVERIFY(QTest::qWaitForWindowExposed(report_window));
    auto *view = control<QTextBrowser>(report_window, "ReportView");
    QCOMPARE(view->accessibleName(), QStringLiteral("Отчет"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    QStringList order;
    for (QWidget *widget = view->nextInFocusChain(); widget != view && order.size() < 10;
         widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible())
            order << widget->objectName();
    QCOMPARE(order, QStringList({"SavePdfButton", "PrintButton", "CloseButton"}));
    for (const char *name : {"SavePdfButton", "PrintButton", "CloseButton"})
        QVERIFY(control<QPushButton>(report_window, name)->text().contains(u'&'));
    QTest::keyClick(report_window, Qt::Key_Escape);
    QVERIFY(!report_window->isVisible());
}

void ReportTest::failed_pdf_save_keeps_the_old_file()
{
    ScratchMount mount;
    if (!mount.mounted())
        QSKIP("mounting a tmpfs needs root");
    const QString path = mount.path(QStringLiteral("report.pdf"));
    report_window->show_report(firm_case());
    report_window->save_pdf(path);
    const QByteArray old = bytes_of(path);
    QVERIFY(old.startsWith("%PDF"));
    QVERIFY(mount.make_folder_read_only());
    try {
        report_window->save_pdf(path);
        QFAIL("the PDF was saved on a read-only mount");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
            QStringLiteral(
                "PDF не сохранен: %1: не удаётся создать файл в папке «%2»: файловая система только "
                "для чтения")
                .arg(path, mount.path()));
    }
    QCOMPARE(bytes_of(path), old);
}

// What the inspector typed is shown as the characters it holds, in the
// window and in the PDF: a tag neither formats it nor loads the file it
// names, and a text that reads as the bar's place stays a text.
void ReportTest::markup_in_the_case_shown_as_text()
{
    const QString watched = dir_.filePath(QStringLiteral("picture.png"));
    QFile picture(watched);
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.write("not a picture");
    picture.close();
    OpenWatch watch(QFile::encodeName(watched).toStdString());
    QVERIFY(watch.watching());

    cases::Case kept = firm_case();
    const QString name =
        QStringLiteral("<b>ООО</b> <img src=\"file://%1\" width=900 height=300> [chart]").arg(watched);
    kept.details.name = name.toStdString();
    kept.details.inspector = "<a href=\"file:///etc/passwd\">Петрова</a>";
    report_window->show_report(kept);
    report_window->grab();
    const QString shown = report_window->document()->toPlainText();
    QVERIFY2(shown.contains(name), qPrintable(shown.left(400)));
    QVERIFY(shown.contains(QStringLiteral("<a href=\"file:///etc/passwd\">Петрова</a>")));

    const QString pdf = dir_.filePath(QStringLiteral("report.pdf"));
    report_window->save_pdf(pdf);
    QVERIFY(text_of_pdf(pdf).contains(QStringLiteral("<b>ООО</b> <img src=")));
    QVERIFY2(!watch.opened(), "the file named in a tag was opened");
    QCOMPARE(program_.catcher().texts(), QStringList());
}

// A text without a space, as long as a field holds, is given a place to
// break every few dozen characters, where nothing shows: laid out whole it
// held the report up for seconds. Nothing of it is lost.
void ReportTest::long_unbroken_texts_break_within_the_page()
{
    cases::Case kept = firm_case();
    const QString name(32767, QChar(u'Ж'));
    kept.details.name = name.toStdString();
    kept.inputs[5] = std::string(32767, 'x');
    const std::unique_ptr<QTextDocument> document =
        report::report_document(report::report_of(kept, {}, QDate(2024, 4, 1)));
    const QString text = document->toPlainText();
    const QStringList runs =
        text.split(QRegularExpression(QStringLiteral("[\\s\u200B-]+")), Qt::SkipEmptyParts);
    const qsizetype longest =
        std::max_element(runs.begin(), runs.end(), [](const QString &a, const QString &b) {
            return a.size() < b.size();
        })->size();
    QVERIFY2(longest <= 64, qPrintable(QString::number(longest)));
    QString whole = text;
    whole.remove(QChar(0x200B));
    QVERIFY(whole.contains(name));
    QVERIFY(whole.contains(QString(32767, QChar(u'x'))));
}

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
