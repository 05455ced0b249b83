// What the windows write, in whatever locale the test is started in: the
// table window's results as CSV and as a workbook, a firm's case file, and
// its report as text and as a PDF. test_russian_locale.py runs this under
// C.UTF-8 and under a generated Russian locale and compares the files.

#include "case_fixtures.h"
#include "window_set_fixture.h"

#include "case_windows/current_case.h"
#include "case_windows/sector_references_window.h"
#include "firm_table/firm_table_window.h"
#include "report/report_document.h"
#include "report/report_window.h"
#include "shell/window_set.h"

#include <QDate>
#include <QFile>
#include <QTextDocument>

#include <clocale>

namespace {

// Decimal commas and digit groups, as a Russian spreadsheet saves a table;
// results with every number of decimals, a loss and a stopped row.
const QString table =
    QStringLiteral("Фирма;ИНН;Выручка;% прямых затрат;Численность сотрудников;Средняя з/пл;K;y3;y4;ст. 13\r\n"
                   "ООО «Альфа»;7707083893;8\u00A0084\u00A0617,91;80;8;3000;200000;10000;8000;35\r\n"
                   "ООО «Бета»;;2\u00A0500\u00A0000;60;12;45000;900000;30000;12000;20,5\r\n"
                   "ООО «Гамма»;;0;80;8;3000;200000;10000;8000;35\r\n"
                   "ООО «Дельта»;;350000,25;95;20;25000;100000;90000;5000;20\r\n");

QString output_folder()
{
    return QString::fromLocal8Bit(qgetenv("KALVENTA_OUTPUT_DIR"));
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class LocaleOutputsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { CHECKED(fixture_.set_up()); }
    void cleanup() { fixture_.tear_down(); }

    void outputs_written();

private:
    WindowSetFixture fixture_;
};

void LocaleOutputsTest::outputs_written()
{
    const QString folder = output_folder();
    if (folder.isEmpty())
        QSKIP("KALVENTA_OUTPUT_DIR names no folder: run by test_russian_locale.py");
    // The driver says which decimal separator the process's C library uses
    // in this run, so that a run meant to be Russian really is.
    const QByteArray decimal_point = qgetenv("KALVENTA_EXPECTED_DECIMAL_POINT");
    if (!decimal_point.isEmpty())
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), decimal_point);

    sector_references_window->set_references({{"2023", "46", "", "12.5", "8,25", "", "65000.5"}});
    const QString table_path = fixture_.dir().path(QStringLiteral("фирмы.csv"));
    QVERIFY(write_file(table_path, table.toUtf8()));
    firm_table_window->open_step();
    firm_table_window->open_table(table_path);
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    firm_table_window->save_results(folder + QStringLiteral("/results.csv"));
    firm_table_window->save_results(folder + QStringLiteral("/results.xlsx"));

    // The first firm as the current case: saved, and its report.
    firm_table_window->open_row(0);
    shell::current_case()->save(folder + QStringLiteral("/case.csv"));
    const report::ReportInput input = report::report_of(
        shell::current_case()->value(), shell::current_case()->references(), QDate(2026, 12, 1));
    QVERIFY(write_file(
        folder + QStringLiteral("/report.txt"), report::report_document(input)->toPlainText().toUtf8()));
    report_window->show_report(input);
    report_window->save_pdf(folder + QStringLiteral("/report.pdf"));
}

QTEST_MAIN(LocaleOutputsTest)
#include "tst_locale_outputs.moc"
