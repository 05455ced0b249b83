// The table of firms: a table from a Russian spreadsheet opened, computed,
// sorted, filtered, saved and opened firm by firm into the windows.

#include "case_fixtures.h"
#include "controls.h"
#include "cp1251_bytes.h"
#include "memory_streams.h"
#include "window_set_fixture.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/current_case.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/sector_references_window.h"
#include "cases/rate_sets.h"
#include "criteria/risk_criteria.h"
#include "firm_table/firm_table_window.h"
#include "report/report_document.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "tables/table_reader.h"
#include "window_kit/error_box.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

const QString spreadsheet_table =
    QStringLiteral("Фирма;ИНН;Выручка;% прямых затрат;Численность сотрудников;Средняя з/пл;K;y3;y4;ст. 13\r\n"
                   "ООО «Альфа»;7707083893;1\u00A0000\u00A0000,50;80;8;3000;200000;10000;8000;35\r\n"
                   "ООО «Бета»;;2\u00A0500\u00A0000;60;12;45000;900000;30000;12000;35\r\n"
                   "\r\n"
                   "ООО «Гамма»;;0;80;8;3000;200000;10000;8000;35\r\n"
                   "ООО «Дельта»;;350000,25;95;20;25000;100000;90000;5000;20\r\n"
                   "ООО «Эпсилон»;;12,5,1;80;8;3000;200000;10000;8000;35\r\n"
                   "ООО «Жук»;;5\u00A0000\u00A0000;30;3;90000;5000000;1000;1000;35\r\n");

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The references the flags and criteria are against (of 2023, the year the
// rows without a period take), and the batch program's
// options for them.
const tables::SectorReferenceTable references{{"2023", "46", "", "20", "15", "", "20000"}};
QStringList sector_options()
{
    return {QStringLiteral("--references"), QString::fromStdString(cases::default_references_file()),
        QStringLiteral("--year"), QStringLiteral("2023")};
}

struct BatchRun {
    QByteArray output;
    QByteArray errors;
    int status = -1;
};

BatchRun run_batch(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(KALVENTA_BATCH_BINARY), arguments);
    BatchRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    run.status = process.exitCode();
    return run;
}

// The batch program's rows by their firm: the 27 result texts with "." as
// the decimal point, as the output window writes them, and the error.
std::map<QString, QStringList> batch_rows(const QByteArray &output)
{
    files::MemorySource source = memory_source(output, 1 << 20);
    tables::TableReader reader(source, {});
    const auto &header = reader.header();
    const auto first_result = std::find(header.begin(), header.end(), "1 S") - header.begin();
    std::map<QString, QStringList> rows;
    tables::Record record;
    while (reader.next(record)) {
        if (record.blank)
            continue;
        QStringList texts;
        for (std::size_t k = 0; k < calc::result_count + 1; ++k) {
            const std::size_t at = static_cast<std::size_t>(first_result) + k;
            texts << QString::fromUtf8(
                record.fields[at].data(), static_cast<qsizetype>(record.fields[at].size()))
                         .replace(u',', u'.');
        }
        rows[QString::fromUtf8(record.fields[0].data(), static_cast<qsizetype>(record.fields[0].size()))] =
            texts;
    }
    return rows;
}

QStringList output_window_texts()
{
    QStringList texts;
    for (const QLineEdit *field : Form5->result_fields())
        texts << field->text().trimmed();
    return texts;
}

int column_headed(const QAbstractItemModel *model, const QString &header)
{
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == header)
            return column;
    qFatal("no column %s", qPrintable(header));
}

QStringList column_texts(const QAbstractItemModel *model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

} // namespace

class FirmTableTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        CHECKED(fixture_.set_up());
        // The model is checked through everything the test does to it:
        // tables shown and replaced, sorted, filtered.
        model_tester_ = std::make_unique<QAbstractItemModelTester>(
            firm_table_window->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sector_references_window->set_references(references);
        table_path_ = fixture_.dir().path(QStringLiteral("фирмы.csv"));
        QVERIFY(write_bytes(table_path_, cp1251(spreadsheet_table)));
    }
    void cleanup()
    {
        model_tester_.reset();
        fixture_.tear_down();
    }

    void main_menu_item_shows_the_window();
    void table_computed_and_shown();
    void sorted_by_a_column_data();
    void sorted_by_a_column();
    void filtered();
    void saved_results_are_the_batch_programs();
    void saved_as_a_workbook();
    void firm_opened_into_the_windows_data();
    void firm_opened_into_the_windows();
    void case_file_opened_as_a_table();
    void table_computed_with_the_rate_set_in_force();
    void criteria_alike_in_the_batch_program_the_window_and_the_report();
    void computation_cancelled_keeps_the_table_shown();
    void refused_file_is_named_in_the_error_box();

private:
    void open_and_wait(const QString &path)
    {
        firm_table_window->open_step();
        firm_table_window->open_table(path);
        QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    }

    WindowSetFixture fixture_;
    std::unique_ptr<QAbstractItemModelTester> model_tester_;
    QString table_path_;
};

void FirmTableTest::main_menu_item_shows_the_window()
{
    auto *item = control<QAction>(Form_main, "FirmTableItem");
    QCOMPARE(item->text(), QStringLiteral("Та&блица фирм…"));
    item->trigger();
    QVERIFY(firm_table_window->isVisible());
    QCOMPARE(firm_table_window->windowTitle(), QStringLiteral("Таблица фирм"));
    // With no table yet, Enter opens one.
    QCOMPARE(firm_table_window->focusWidget(), control<QPushButton>(firm_table_window, "OpenTableButton"));
    QVERIFY(!control<QPushButton>(firm_table_window, "SaveResultsButton")->isEnabled());
    // Every control that takes input has a name a screen reader says.
    QVERIFY(!control<QTableView>(firm_table_window, "FirmTable")->accessibleName().isEmpty());
    QVERIFY(!control<QComboBox>(firm_table_window, "RowFilter")->accessibleName().isEmpty());
}

void FirmTableTest::table_computed_and_shown()
{
    open_and_wait(table_path_);
    const FirmTableModel *model = firm_table_window->model();
    QCOMPARE(model->rowCount(), 6);
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers,
        QStringList({"Фирма", "ИНН", "Выручка", "Налоговое бремя, %", "Сопоставимая налоговая нагрузка, %",
            "Рентабельность, %", "Признаки", "Критерий 1", "Критерий 3", "Критерий 5", "Критерий 7",
            "Критерий 11", "Критериев", "Строка показателей отрасли", "Ошибка"}));
    // The rows are headed by their lines in the file; the blank line is left out.
    QCOMPARE(model->headerData(2, Qt::Vertical).toString(), QStringLiteral("5"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("1\u00A0000\u00A0000,50"));
    const QString refused = model->index(4, column_headed(model, "Ошибка")).data().toString();
    QVERIFY2(refused.contains(QStringLiteral("Выручка")), qPrintable(refused));
    QCOMPARE(control<QLabel>(firm_table_window, "SummaryLabel")->text(),
        QStringLiteral("Фирм: 6, с ошибками: 2, с признаками: 4, кандидатов на проверку: 4"));
    QVERIFY(control<QPushButton>(firm_table_window, "SaveResultsButton")->isEnabled());
    QCOMPARE(firm_table_window->focusWidget(), control<QTableView>(firm_table_window, "FirmTable"));
}

void FirmTableTest::sorted_by_a_column_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("firms");
    // Rows without the figure come last either way.
    QTest::newRow("profitability up") << QStringLiteral("Рентабельность, %") << Qt::AscendingOrder
                                      << QStringList({"ООО «Дельта»", "ООО «Бета»", "ООО «Альфа»",
                                             "ООО «Жук»", "ООО «Гамма»", "ООО «Эпсилон»"});
    QTest::newRow("profitability down") << QStringLiteral("Рентабельность, %") << Qt::DescendingOrder
                                        << QStringList({"ООО «Жук»", "ООО «Альфа»", "ООО «Бета»",
                                               "ООО «Дельта»", "ООО «Гамма»", "ООО «Эпсилон»"});
    QTest::newRow("revenue by value, not as text")
        << QStringLiteral("Выручка") << Qt::AscendingOrder
        << QStringList(
               {"ООО «Гамма»", "ООО «Дельта»", "ООО «Альфа»", "ООО «Бета»", "ООО «Жук»", "ООО «Эпсилон»"});
    QTest::newRow("names alphabetically, down") << QStringLiteral("Фирма") << Qt::DescendingOrder
                                                << QStringList({"ООО «Эпсилон»", "ООО «Жук»", "ООО «Дельта»",
                                                       "ООО «Гамма»", "ООО «Бета»", "ООО «Альфа»"});
}

void FirmTableTest::sorted_by_a_column()
{
    QFETCH(QString, header);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, firms);
    open_and_wait(table_path_);
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    const int name = column_headed(view->model(), QStringLiteral("Фирма"));
    // The current row stays with its firm.
    view->selectRow(1);
    view->sortByColumn(column_headed(view->model(), header), order);
    QCOMPARE(column_texts(view->model(), name), firms);
    QCOMPARE(view->model()->index(view->currentIndex().row(), name).data().toString(),
        QStringLiteral("ООО «Бета»"));
}

void FirmTableTest::filtered()
{
    open_and_wait(table_path_);
    auto *filter = control<QComboBox>(firm_table_window, "RowFilter");
    const QAbstractItemModel *model = firm_table_window->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    filter->setCurrentIndex(filter->findText(QStringLiteral("только с ошибками")));
    QCOMPARE(column_texts(model, name), QStringList({"ООО «Гамма»", "ООО «Эпсилон»"}));
    filter->setCurrentIndex(filter->findText(QStringLiteral("только с признаками")));
    const QStringList flagged = column_texts(model, name);
    // A firm whose computation stopped may still be flagged: its wage is
    // below the sector's, and it made a loss before it stopped.
    QCOMPARE(flagged, QStringList({"ООО «Альфа»", "ООО «Бета»", "ООО «Гамма»", "ООО «Дельта»"}));
    for (const QString &flags : column_texts(model, column_headed(model, QStringLiteral("Признаки"))))
        QVERIFY(!flags.isEmpty());
    QCOMPARE(control<QLabel>(firm_table_window, "SummaryLabel")->text(),
        QStringLiteral("Фирм: 6, с ошибками: 2, с признаками: 4, кандидатов на проверку: 4; показано: 4"));
    filter->setCurrentIndex(filter->findText(QStringLiteral("все фирмы")));
    QCOMPARE(model->rowCount(), 6);
}

void FirmTableTest::saved_results_are_the_batch_programs()
{
    open_and_wait(table_path_);
    const QString saved = fixture_.dir().path(QStringLiteral("результаты.csv"));
    firm_table_window->save_results(saved);
    const BatchRun batch = run_batch(sector_options() << table_path_);
    QCOMPARE(batch.status, 1);
    QCOMPARE(bytes_of(saved), batch.output);
    // Windows-1251 and the decimal comma, as the file came.
    QVERIFY(batch.output.contains(cp1251(QStringLiteral("ООО «Альфа»"))));
}

void FirmTableTest::saved_as_a_workbook()
{
    open_and_wait(table_path_);
    const QString saved = fixture_.dir().path(QStringLiteral("результаты.XLSX"));
    firm_table_window->save_results(saved);
    QVERIFY(bytes_of(saved).startsWith("PK\x03\x04"));
    // A workbook goes only into a regular file.
    const QString pipe = fixture_.dir().path(QStringLiteral("pipe.xlsx"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    try {
        firm_table_window->save_results(pipe);
        QFAIL("a workbook was written into a pipe");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
            QStringLiteral("Результаты не сохранены: %1: книга XLSX пишется только в обычный файл")
                .arg(pipe));
    }
}

void FirmTableTest::firm_opened_into_the_windows_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("Enter") << QStringLiteral("Enter");
    QTest::newRow("double click") << QStringLiteral("double click");
    QTest::newRow("button") << QStringLiteral("button");
}

// Each computed firm, opened from the table, fills the windows, and the
// output window shows exactly the batch program's 27 texts for its row.
void FirmTableTest::firm_opened_into_the_windows()
{
    QFETCH(QString, road);
    open_and_wait(table_path_);
    const auto batch = batch_rows(run_batch(sector_options() << table_path_).output);
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    const QAbstractItemModel *model = view->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    int opened = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString firm = model->index(row, name).data().toString();
        const QStringList &expected = batch.at(firm);
        if (!expected.last().isEmpty())
            continue;
        fixture_.catcher().clear();
        Form5->hide();
        view->setCurrentIndex(model->index(row, 0));
        if (road == QLatin1String("Enter")) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
        } else if (road == QLatin1String("double click")) {
            // The two clicks of a double click: the first selects, the second opens.
            const QPoint cell = view->visualRect(model->index(row, name)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        } else {
            control<QPushButton>(firm_table_window, "OpenRowButton")->click();
        }
        QVERIFY2(Form5->isVisible(), qPrintable(firm));
        QCOMPARE(fixture_.catcher().texts(), QStringList());
        QCOMPARE(output_window_texts(), expected.mid(0, calc::result_count));
        QCOMPARE(QString::fromStdString(firm_details_window->details().name), firm);
        ++opened;
    }
    QCOMPARE(opened, 4);
    // The grammar of the windows: digit groups gone, the decimal point.
    QCOMPARE(QString::fromStdString(Form20->input_texts()[0]), QStringLiteral("5000000"));
}

// Rows without rates of their own take the rate table window's: the set in
// force, as kalventa-batch --rate-set computes the same file; a firm opens
// with the rates the table was computed with, whatever the window holds by
// then.
void FirmTableTest::table_computed_with_the_rate_set_in_force()
{
    QVERIFY(Form3->choose_rate_set("2025"));
    const QString plain_path = fixture_.dir().path(QStringLiteral("без ставок.csv"));
    QVERIFY(write_bytes(plain_path,
        QStringLiteral("Фирма;S;pz;n;w;K;y3;y4\r\nООО «Альфа»;1000000;80;8;3000;200000;10000;8000\r\n")
            .toUtf8()));
    for (const QString &path : {table_path_, plain_path}) {
        open_and_wait(path);
        const bool own_rates = path == table_path_;
        QCOMPARE(control<QLabel>(firm_table_window, "RatesLabel")->text(),
            own_rates ? QStringLiteral("Ставки: набор «2025» (где в строке есть свои ставки — по ним)")
                      : QStringLiteral("Ставки: набор «2025»"));
        const QString saved = fixture_.dir().path(QStringLiteral("результаты.csv"));
        firm_table_window->save_results(saved);
        const BatchRun batch =
            run_batch(sector_options() << QStringLiteral("--rate-set") << QStringLiteral("2025") << path);
        QCOMPARE(bytes_of(saved), batch.output);

        // The rate table changes before the firm is opened: the firm still
        // opens with the rates of its computation.
        QVERIFY(Form3->choose_rate_set("Исходные ставки"));
        const auto expected = batch_rows(batch.output);
        firm_table_window->open_row(0);
        const QString firm = QStringLiteral("ООО «Альфа»");
        QCOMPARE(output_window_texts(), expected.at(firm).mid(0, calc::result_count));
        calc::RateTexts rates = Form3->rate_sets().find("2025")->rates;
        if (own_rates)
            rates[12] = "35";
        QCOMPARE(Form3->rate_texts(), rates);
        QCOMPARE(Form3->rate_set_name(), own_rates ? std::string() : std::string("2025"));
        QVERIFY(Form3->choose_rate_set("2025"));
    }
}

// The criteria of each firm: what kalventa-batch --criteria writes for the
// table, what the window shows, and what the report of the firm opened from
// it says.
void FirmTableTest::criteria_alike_in_the_batch_program_the_window_and_the_report()
{
    sector_references_window->set_references({{"2025", "46", "", "5", "12", "", "40000"},
        {"2025", "46.3", "77", "9,5", "20", "", "60 000"}, {"2024", "46", "", "30", "1", "", "1000"}});
    const QString path = fixture_.dir().path(QStringLiteral("критерии.csv"));
    QVERIFY(write_bytes(path,
        QStringLiteral(
            "Фирма;ИНН;Период;Код ОКВЭД;Регион;S;pz;n;w;K;y3;y4;Уплачено НДС;Уплачено налог на прибыль\r\n"
            "ООО «Альфа»;7707083893;03.2025;46.31;;1000000;91;8;30000;200000;10000;8000;;\r\n"
            "ИП Сидоров;500100732259;04.2025;46;;900000;70;2;90000;0;500;0;12000;0\r\n"
            "ООО «Бета»;7736050003;01.2024;46.9;;2500000;60;12;45000;900000;30000;12000;90000;40000\r\n"
            "ООО «Гамма»;7707083893;05.2025;47;;800000;80;8;3000;200000;10000;8000;;\r\n"
            "ООО «Дельта»;7707083893;06.2025;46.31;78;0;80;8;3000;200000;10000;8000;;\r\n")
            .toUtf8()));
    open_and_wait(path);
    const QStringList options{QStringLiteral("--references"),
        QString::fromStdString(cases::default_references_file()), QStringLiteral("--year"),
        QStringLiteral("2025")};
    const BatchRun batch = run_batch(QStringList(options) << path);
    QCOMPARE(batch.status, 1);
    files::MemorySource source = memory_source(batch.output, 1 << 20);
    tables::TableReader reader(source, {});
    const std::vector<std::string> header(reader.header().begin(), reader.header().end());
    const auto column_of = [&header](const QString &name) {
        return static_cast<std::size_t>(
            std::find(header.begin(), header.end(), name.toStdString()) - header.begin());
    };
    const FirmTableModel *model = firm_table_window->model();
    QCOMPARE(model->rowCount(), 5);
    tables::Record record;
    int row = 0;
    while (reader.next(record)) {
        const QString firm =
            QString::fromUtf8(record.fields[0].data(), static_cast<qsizetype>(record.fields[0].size()));
        QCOMPARE(model->index(row, column_headed(model, QStringLiteral("Фирма"))).data().toString(), firm);
        // A computation that stops says so in the error box, as opening it does.
        guarded([row] { firm_table_window->open_row(row); });
        const report::ReportInput input = report::report_of(
            shell::current_case()->value(), shell::current_case()->references(), QDate(2025, 12, 1));
        int met = 0;
        for (std::size_t k = 0; k < criteria::single_period_numbers.size(); ++k) {
            const QString name =
                QString::fromStdString(criteria::criterion_column(criteria::single_period_numbers[k]));
            const std::string_view cell = record.fields[column_of(name)];
            const std::string_view shown = criteria::answer_cell(input.figures.criteria[k].answer);
            QVERIFY2(cell == shown, qPrintable(firm + u' ' + name));
            const QString in_window = model->index(row, column_headed(model, name)).data().toString();
            QCOMPARE(
                in_window, QString::fromUtf8(criteria::answer_text(input.figures.criteria[k].answer).data()));
            met += input.figures.criteria[k].answer == criteria::Answer::yes;
        }
        QCOMPARE(std::string(record.fields[column_of(QStringLiteral("Критериев"))]), std::to_string(met));
        QCOMPARE(model->index(row, column_headed(model, QStringLiteral("Критериев"))).data().toString(),
            QString::number(met));
        QCOMPARE(
            QString::fromUtf8(record.fields[column_of(QStringLiteral("Строка показателей отрасли"))].data(),
                static_cast<qsizetype>(
                    record.fields[column_of(QStringLiteral("Строка показателей отрасли"))].size())),
            QString::fromStdString(input.figures.reference.description));
        ++row;
    }
    QCOMPARE(row, 5);
}

// A case file is a table of one firm: its results are computed anew, and
// the firm opens with its details and its sector's averages.
void FirmTableTest::case_file_opened_as_a_table()
{
    cases::Case kept = firm_case("31.5");
    kept.inputs[0] = "2500000";
    const QString path = fixture_.dir().path(QStringLiteral("Ромашка.csv"));
    cases::write_case(QFile::encodeName(path).toStdString(), kept);
    open_and_wait(path);
    const FirmTableModel *model = firm_table_window->model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, column_headed(model, QStringLiteral("Наименование"))).data().toString(),
        QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(model->index(0, column_headed(model, QStringLiteral("Выручка"))).data().toString(),
        QStringLiteral("2500000"));
    firm_table_window->open_row(0);
    QCOMPARE(firm_details_window->details(), kept.details);
    QCOMPARE(Form20->input_texts(), kept.inputs);
    QCOMPARE(Form3->rate_texts(), kept.rates);
    // Of 2024 the references have no row: the one the case file recorded.
    QCOMPARE(shell::current_case()->value().sector, kept.sector);
    QCOMPARE(
        model->index(0, column_headed(model, QStringLiteral("Строка показателей отрасли"))).data().toString(),
        QStringLiteral("46, 2023 (из файла расчета)"));
    QCOMPARE(fixture_.catcher().texts(), QStringList());
}

void FirmTableTest::computation_cancelled_keeps_the_table_shown()
{
    open_and_wait(table_path_);
    QByteArray big = "Фирма;S;pz;n;w;K;y3;y4\n";
    for (int i = 0; i < 400000; ++i)
        big += "Ф" + QByteArray::number(i) + ";" + QByteArray::number(100000 + i)
            + ";80;8;3000;200000;10000;8000\n";
    const QString big_path = fixture_.dir().path(QStringLiteral("big.csv"));
    QVERIFY(write_bytes(big_path, big));

    // The window answers while the rows are computed.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    firm_table_window->open_table(big_path);
    QVERIFY(firm_table_window->computing());
    auto *cancel = control<QPushButton>(firm_table_window, "CancelButton");
    QVERIFY(cancel->isVisible());
    auto *summary = control<QLabel>(firm_table_window, "SummaryLabel");
    QTRY_VERIFY(summary->text().startsWith(QStringLiteral("Прочитано строк")));
    QVERIFY(ticks > 0);
    cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 10000);
    QVERIFY(!cancel->isVisible());
    QCOMPARE(firm_table_window->model()->rowCount(), 6);
    QCOMPARE(firm_table_window->table_file(), table_path_);
    QVERIFY2(summary->text().startsWith(QStringLiteral("Расчет таблицы «big.csv» отменен.")),
        qPrintable(summary->text()));
    QCOMPARE(fixture_.catcher().texts(), QStringList());
}

void FirmTableTest::refused_file_is_named_in_the_error_box()
{
    const QString path = fixture_.dir().path(QStringLiteral("без выручки.csv"));
    QVERIFY(write_bytes(path, "pz;n;w;K;y3;y4\n80;8;3000;200000;10000;8000\n"));
    open_and_wait(path);
    const BatchRun batch = run_batch({path});
    QCOMPARE(batch.status, 2);
    const QString message =
        QString::fromUtf8(batch.errors).trimmed().remove(QStringLiteral("kalventa-batch: "));
    QCOMPARE(fixture_.catcher().texts(),
        QStringList(error_box_text(QStringLiteral("Таблица не открыта: ") + message)));
    QVERIFY(firm_table_window->table() == nullptr);
}

QTEST_MAIN(FirmTableTest)

#include "tst_firm_table.moc"
