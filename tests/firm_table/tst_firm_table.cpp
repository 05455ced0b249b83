// The table of firms: a table from a Russian spreadsheet opened, computed,
// sorted, filtered, saved and opened firm by firm into the windows.

#include "case_fixtures.h"
#include "controls.h"
#include "cp1251_bytes.h"
#include "memory_streams.h"
#include "open_watch.h"
#include "scratch_mount.h"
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
#include "window_kit/error_explanation.h"
#include "window_kit/worker_thread.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

// Ticks on the window's thread, as its event loop runs them: the longest
// time between two ticks is the longest the window did not answer.
class Ticker : public QObject {
public:
    Ticker()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            longest_ = std::max(longest_, clock_.restart());
            ++ticks_;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 longest_gap_ms() const { return std::max(longest_, clock_.elapsed()); }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

// The rows of the tests of large tables: a million (the most a table of
// firms is expected to hold), a tenth of it under the sanitizers, where a
// row costs some fifty times as much.
#ifdef KALVENTA_SANITIZED_BUILD
constexpr int million_rows = 100000;
#else
constexpr int million_rows = 1000000;
#endif

// A table of `rows` firms with names that do not come in alphabetical order.
QByteArray large_table(int rows)
{
    std::string bytes = "Фирма;S;pz;n;w;K;y3;y4\n";
    for (int i = 0; i < rows; ++i) {
        bytes += "Фирма ";
        bytes += std::to_string((static_cast<long long>(i) * 7919) % rows);
        bytes += ';';
        bytes += std::to_string(100000 + i);
        bytes += ";80;8;3000;200000;10000;8000\n";
    }
    return QByteArray::fromStdString(bytes);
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
    void filtered_by_one_flag_data();
    void filtered_by_one_flag();
    void figures_written_as_documents_write_them();
    void errors_explained_in_russian();
    void figures_a_firm_cannot_have_remarked();
    void used_from_the_keyboard();
    void columns_in_view_until_the_user_sizes_one();
    void results_saved_under_their_names_when_asked();
    void saved_results_are_the_batch_programs();
    void saved_as_a_workbook();
    void firm_opened_into_the_windows_data();
    void firm_opened_into_the_windows();
    void case_file_opened_as_a_table();
    void table_computed_with_the_rate_set_in_force();
    void criteria_alike_in_the_batch_program_the_window_and_the_report();
    void computation_cancelled_keeps_the_table_shown();
    void refused_file_is_named_in_the_error_box();
    void table_that_never_delivers_stops_when_told_data();
    void table_that_never_delivers_stops_when_told();
    void markup_in_names_and_headers_shown_as_text();
    void mixed_encodings_offer_a_choice_and_read_again();
    void offered_results_name_fits_the_file_system();
    void large_table_sorted_while_the_window_answers();
    void results_saved_while_the_window_answers_and_cancel_keeps_the_old_file();
    void workbook_library_leaves_standard_error_to_the_program();
    void table_changed_while_read_is_refused();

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
            "Рентабельность, %", "Признаки", "Замечания", "Критерий 1", "Критерий 2", "Критерий 3",
            "Критерий 4", "Критерий 5", "Критерий 7", "Критерий 11", "Критериев",
            "Строка показателей отрасли", "Ошибка"}));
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

void FirmTableTest::filtered_by_one_flag_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("firms");
    QTest::newRow("burden") << QStringLiteral("признак: нагрузка ниже среднеотраслевой")
                            << QString::fromUtf8(calc::burden_flag_name.data())
                            << QStringList{"ООО «Альфа»", "ООО «Бета»"};
    QTest::newRow("wage") << QStringLiteral("признак: зарплата ниже среднеотраслевой")
                          << QString::fromUtf8(calc::wage_flag_name.data())
                          << QStringList{"ООО «Альфа»", "ООО «Гамма»"};
    QTest::newRow("loss") << QStringLiteral("признак: убыток")
                          << QString::fromUtf8(calc::loss_flag_name.data())
                          << QStringList{"ООО «Бета»", "ООО «Гамма»", "ООО «Дельта»"};
}

// Each flag has a filter of its own: the firms it shows are those the
// flag is raised for, and no other.
void FirmTableTest::filtered_by_one_flag()
{
    QFETCH(QString, item);
    QFETCH(QString, flag);
    QFETCH(QStringList, firms);
    open_and_wait(table_path_);
    auto *filter = control<QComboBox>(firm_table_window, "RowFilter");
    const QAbstractItemModel *model = firm_table_window->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    QVERIFY(filter->findText(item) >= 0);
    filter->setCurrentIndex(filter->findText(item));
    QCOMPARE(column_texts(model, name), firms);
    for (const QString &flags : column_texts(model, column_headed(model, QStringLiteral("Признаки"))))
        QVERIFY2(flags.contains(flag), qPrintable(flags));
}

// The window writes every figure as the report does (digit groups, the
// decimal comma), and each is the figure the saved results hold.
void FirmTableTest::figures_written_as_documents_write_them()
{
    open_and_wait(table_path_);
    const QString saved = fixture_.dir().path(QStringLiteral("результаты.csv"));
    firm_table_window->save_results(saved);
    const std::map<QString, QStringList> results = batch_rows(bytes_of(saved));
    const FirmTableModel *model = firm_table_window->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    const QRegularExpression document_form(QStringLiteral("^-?\\d{1,3}(\u00A0\\d{3})*(,\\d+)?$"));
    const auto as_table_text = [](QString shown) { return shown.remove(QChar(0xA0)).replace(u',', u'.'); };
    QCOMPARE(model->index(3, column_headed(model, QStringLiteral("Выручка"))).data().toString(),
        QStringLiteral("350\u00A0000,25"));
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStringList &saved_row = results.at(model->index(row, name).data().toString());
        const std::pair<QString, qsizetype> figures[] = {
            {QStringLiteral("Налоговое бремя, %"), 25}, {QStringLiteral("Рентабельность, %"), 26}};
        for (const auto &[header, position] : figures)
            QCOMPARE(as_table_text(model->index(row, column_headed(model, header)).data().toString()),
                saved_row[position]);
        for (const char *header :
            {"Выручка", "Налоговое бремя, %", "Сопоставимая налоговая нагрузка, %", "Рентабельность, %"}) {
            const QString shown =
                model->index(row, column_headed(model, QString::fromUtf8(header))).data().toString();
            // A refused revenue is shown as the file has it.
            if (shown.isEmpty() || shown == QStringLiteral("12,5,1"))
                continue;
            QVERIFY2(
                document_form.match(shown).hasMatch(), qPrintable(header + QStringLiteral(": ") + shown));
        }
    }
}

// A computation's message in English is followed in the "Ошибка" column by
// the Russian line the error box would show under it, naming the result.
void FirmTableTest::errors_explained_in_russian()
{
    open_and_wait(table_path_);
    const FirmTableModel *model = firm_table_window->model();
    const QModelIndex stopped = model->index(2, column_headed(model, QStringLiteral("Ошибка")));
    QCOMPARE(model->index(2, column_headed(model, QStringLiteral("Фирма"))).data().toString(),
        QStringLiteral("ООО «Гамма»"));
    const tables::RowResult &result = model->table()->result(model->table_row(2));
    QCOMPARE(result.outcome, tables::RowOutcome::Stopped);
    const QString message = QString::fromStdString(result.error);
    kit::ErrorPlace place;
    place.position = result.results.delivered + 1;
    std::string_view without_point = result.error;
    without_point.remove_suffix(1);
    const QString explanation = QString::fromStdString(kit::error_explanation(without_point, place));
    QVERIFY(!explanation.isEmpty());
    QCOMPARE(stopped.data().toString(), message + QStringLiteral(" — ") + explanation);
    // In the tooltip on two lines.
    QVERIFY(QTextDocumentFragment::fromHtml(stopped.data(Qt::ToolTipRole).toString())
                .toPlainText()
                .contains(explanation));
    // A refusal is in Russian already: nothing follows it.
    const QString refused = model->index(4, column_headed(model, QStringLiteral("Ошибка"))).data().toString();
    QVERIFY2(!refused.contains(QStringLiteral(" — ")), qPrintable(refused));
}

// Figures a firm cannot have are computed, and remarked on in a column.
void FirmTableTest::figures_a_firm_cannot_have_remarked()
{
    const QString path = fixture_.dir().path(QStringLiteral("странные.csv"));
    QVERIFY(write_bytes(path,
        QStringLiteral("Фирма;Период;S;pz;n;w;K;y3;y4\n"
                       "А;03.2024;-5;80;8;3000;200000;10000;8000\n"
                       "Б;03.2024;100000;120;-8;3000;200000;10000;8000\n"
                       "В;01.1990;100000;80;8;3000;200000;10000;8000\n"
                       "Г;03.2024;100000;80;8;3000;200000;10000;8000\n")
            .toUtf8()));
    open_and_wait(path);
    const FirmTableModel *model = firm_table_window->model();
    QCOMPARE(column_texts(model, column_headed(model, QStringLiteral("Замечания"))),
        QStringList({QStringLiteral("Выручка меньше нуля."),
            QStringLiteral("Численность сотрудников меньше нуля. Прямые затраты больше 100 % выручки."),
            QStringLiteral("Период 01.1990 раньше 1992 года."), QString()}));
    // Sorted as texts: the rows without a remark last.
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    view->sortByColumn(column_headed(model, QStringLiteral("Замечания")), Qt::AscendingOrder);
    QCOMPARE(column_texts(model, column_headed(model, QStringLiteral("Фирма"))),
        QStringList({"А", "В", "Б", "Г"}));
}

// Sorting, a filter and opening a firm, from the keyboard alone.
void FirmTableTest::used_from_the_keyboard()
{
    open_and_wait(table_path_);
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    QCOMPARE(firm_table_window->focusWidget(), view);
    const QAbstractItemModel *model = view->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    const int profitability = column_headed(model, QStringLiteral("Рентабельность, %"));
    for (int column = view->currentIndex().column(); column < profitability; ++column)
        QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->currentIndex().column(), profitability);

    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(column_texts(model, name),
        QStringList(
            {"ООО «Жук»", "ООО «Альфа»", "ООО «Бета»", "ООО «Дельта»", "ООО «Гамма»", "ООО «Эпсилон»"}));
    QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), profitability);
    QCOMPARE(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(column_texts(model, name),
        QStringList(
            {"ООО «Дельта»", "ООО «Бета»", "ООО «Альфа»", "ООО «Жук»", "ООО «Гамма»", "ООО «Эпсилон»"}));
    QTest::keyClick(view, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(column_texts(model, name),
        QStringList(
            {"ООО «Альфа»", "ООО «Бета»", "ООО «Гамма»", "ООО «Дельта»", "ООО «Эпсилон»", "ООО «Жук»"}));

    // Back to the filter, down to the loss flag, Tab again to the table.
    auto *filter = control<QComboBox>(firm_table_window, "RowFilter");
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(firm_table_window->focusWidget(), filter);
    while (filter->currentText() != QStringLiteral("признак: убыток")) {
        const int before = filter->currentIndex();
        QTest::keyClick(filter, Qt::Key_Down);
        QVERIFY(filter->currentIndex() != before);
    }
    QCOMPARE(column_texts(model, name), QStringList({"ООО «Бета»", "ООО «Гамма»", "ООО «Дельта»"}));
    QTest::keyClick(filter, Qt::Key_Tab);
    QCOMPARE(firm_table_window->focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Down);
    const int row = view->currentIndex().row();
    const QString firm = model->index(row, name).data().toString();
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(firm_details_window->details().name, firm.toStdString());
}

// At a desktop's width every column is in view, and the columns narrow
// with the window (down to a least width, below which the table scrolls);
// once the user sizes a column, the widths are the user's.
void FirmTableTest::columns_in_view_until_the_user_sizes_one()
{
    open_and_wait(table_path_);
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    const auto total_width = [view] {
        int total = 0;
        for (int column = 0; column < view->model()->columnCount(); ++column)
            total += view->columnWidth(column);
        return total;
    };
    const QSize first = firm_table_window->size();
    firm_table_window->resize(1280, first.height());
    QTRY_VERIFY2(total_width() <= view->viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(total_width()).arg(view->viewport()->width())));
    const int wide = total_width();
    firm_table_window->resize(960, first.height());
    QTRY_VERIFY2(total_width() <= view->viewport()->width() || total_width() < wide,
        qPrintable(QStringLiteral("%1, %2 wide before; %3 in view")
                       .arg(total_width())
                       .arg(wide)
                       .arg(view->viewport()->width())));
    // A column the user widens stays so.
    const int error = column_headed(view->model(), QStringLiteral("Ошибка"));
    view->horizontalHeader()->resizeSection(0, 400);
    firm_table_window->resize(first);
    QTest::qWait(50);
    QCOMPARE(view->columnWidth(0), 400);
    QVERIFY(error > 0);
    firm_table_window->resize(first);
}

// With "Названия результатов по-русски" the results are saved as the batch
// program writes them with --captions.
void FirmTableTest::results_saved_under_their_names_when_asked()
{
    open_and_wait(table_path_);
    auto *captions = control<QCheckBox>(firm_table_window, "CaptionsCheck");
    QVERIFY(!captions->accessibleName().isEmpty());
    captions->setChecked(true);
    const auto uncheck = qScopeGuard([captions] { captions->setChecked(false); });
    const QString saved = fixture_.dir().path(QStringLiteral("результаты.csv"));
    firm_table_window->save_results(saved);
    const BatchRun batch = run_batch(sector_options() << QStringLiteral("--captions") << table_path_);
    QCOMPARE(batch.status, 1);
    QCOMPARE(bytes_of(saved), batch.output);
    QVERIFY(batch.output.contains(cp1251(QStringLiteral(";Налог на прибыль;"))));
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
        QStringLiteral("2\u00A0500\u00A0000"));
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

void FirmTableTest::table_that_never_delivers_stops_when_told_data()
{
    QTest::addColumn<QByteArray>("written"); // what a writer sends before it stalls; null: no writer
    QTest::addColumn<QString>("ending");

    const QByteArray stalled = "Фирма;S;pz;n;w;K;y3;y4\nООО «Альфа»;1000000;80;8;3000;200000;10000;8000\n";
    QTest::newRow("a FIFO without a writer, cancelled") << QByteArray() << "cancel";
    QTest::newRow("a writer that stalls, cancelled") << stalled << "cancel";
    QTest::newRow("a FIFO without a writer, the window goes") << QByteArray() << "window goes";
    QTest::newRow("a writer that stalls, the window goes") << stalled << "window goes";
}

// A table that never delivers holds up neither the window nor its going:
// "Отмена" ends the wait and keeps the table shown; the window set goes (as
// at "Выход") within two seconds, leaving no thread behind.
void FirmTableTest::table_that_never_delivers_stops_when_told()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, ending);
    open_and_wait(table_path_);
    const QString fifo = fixture_.dir().path(QStringLiteral("pipe.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    int writer = -1;
    if (!written.isNull()) {
        writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
        QCOMPARE(::write(writer, written.constData(), static_cast<std::size_t>(written.size())),
            static_cast<ssize_t>(written.size()));
    }
    const auto close_writer = qScopeGuard([writer] {
        if (writer >= 0)
            ::close(writer);
    });

    firm_table_window->open_table(fifo);
    QTest::qWait(300);
    QVERIFY(firm_table_window->computing());
    QElapsedTimer clock;
    clock.start();
    if (ending == QLatin1String("cancel")) {
        control<QPushButton>(firm_table_window, "CancelButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 2000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(firm_table_window->model()->rowCount(), 6);
        QCOMPARE(firm_table_window->table_file(), table_path_);
        const QString summary = control<QLabel>(firm_table_window, "SummaryLabel")->text();
        QVERIFY2(
            summary.startsWith(QStringLiteral("Расчет таблицы «pipe.csv» отменен.")), qPrintable(summary));
        QCOMPARE(fixture_.catcher().texts(), QStringList());
    } else {
        model_tester_.reset();
        fixture_.recreate();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(kit::work_left_running(), 0);
    }
}

// File names, headers and cells are shown as the characters they hold: a
// tag neither formats them nor loads the picture or file it names.
void FirmTableTest::markup_in_names_and_headers_shown_as_text()
{
    const QString watched = fixture_.dir().path(QStringLiteral("picture.png"));
    QVERIFY(write_bytes(watched, "not a picture"));
    const QByteArray image = "<img src=\"file://" + QFile::encodeName(watched) + "\" width=900 height=300>";
    // The folder "<b>bold<" and the file "b>.csv": the path reads "<b>bold</b>.csv".
    QVERIFY(QDir().mkpath(fixture_.dir().path(QStringLiteral("<b>жирный<"))));
    const QString path = fixture_.dir().path(QStringLiteral("<b>жирный</b>.csv"));
    const QByteArray name = "<b>ООО</b> " + image;
    QVERIFY(write_bytes(path,
        "Фирма;S;pz;n;w;K;y3;y4;Выручка " + image + "\n" + name
            + ";1000000;80;8;3000;200000;10000;8000;x\n"));
    OpenWatch watch(QFile::encodeName(watched).toStdString());
    QVERIFY(watch.watching());

    open_and_wait(path);
    firm_table_window->grab();
    auto *file_label = control<QLabel>(firm_table_window, "FileLabel");
    auto *warnings = control<QLabel>(firm_table_window, "WarningsLabel");
    QCOMPARE(file_label->text(), QFileInfo(path).absoluteFilePath());
    QVERIFY(warnings->isVisible());
    QVERIFY2(warnings->text().contains(QString::fromUtf8(image)), qPrintable(warnings->text()));
    // A picture of 900 by 300 would make the warning that tall, and the file
    // it names would be read.
    QVERIFY2(warnings->sizeHint().height() < 150, qPrintable(QString::number(warnings->sizeHint().height())));
    QVERIFY2(!watch.opened(), "the file named in a header was opened");
    for (const char *label : {"FileLabel", "SummaryLabel", "WarningsLabel"})
        QCOMPARE(control<QLabel>(firm_table_window, label)->textFormat(), Qt::PlainText);

    // The cell's tooltip shows the name, tags and all.
    const QAbstractItemModel *model = firm_table_window->model();
    const QModelIndex cell = model->index(0, column_headed(model, QStringLiteral("Фирма")));
    QCOMPARE(cell.data().toString(), QString::fromUtf8(name));
    const QString tooltip = cell.data(Qt::ToolTipRole).toString();
    QCOMPARE(QTextDocumentFragment::fromHtml(tooltip).toPlainText(), QString::fromUtf8(name));
    QToolTip::showText(firm_table_window->mapToGlobal(QPoint(20, 20)), tooltip, firm_table_window);
    QTest::qWait(100);
    QToolTip::hideText();

    // The error box of a refused file shows its name as it is.
    const QString refused = fixture_.dir().path(QStringLiteral("<b>жирный</b> без выручки.csv"));
    QVERIFY(write_bytes(refused, "pz;n;w;K;y3;y4\n80;8;3000;200000;10000;8000\n"));
    QList<Qt::TextFormat> formats;
    fixture_.catcher().on_box([&formats](QMessageBox *box) {
        box->grab();
        for (const QLabel *label : box->findChildren<QLabel *>())
            formats << label->textFormat();
    });
    open_and_wait(refused);
    QCOMPARE(fixture_.catcher().texts().size(), 1);
    QVERIFY(!formats.isEmpty());
    for (const Qt::TextFormat format : formats)
        QCOMPARE(format, Qt::PlainText);
    QVERIFY2(!watch.opened(), "the file named in a tag was opened");
}

// A table whose bytes mix two encodings is refused with the reason, not
// with the batch program's option, and the window reads it again in the
// encoding chosen.
void FirmTableTest::mixed_encodings_offer_a_choice_and_read_again()
{
    const QString path = fixture_.dir().path(QStringLiteral("смешанная.csv"));
    QVERIFY(write_bytes(path,
        "Firm;S;pz;n;w;K;y3;y4\nООО «Альфа»;1000000;80;8;3000;200000;10000;8000\n"
            + cp1251(QStringLiteral("ООО «Бета»;2000000;80;8;3000;200000;10000;8000\n"))));
    QStringList buttons;
    fixture_.catcher().on_box([&buttons](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QLatin1String("Windows-1251"))
                button->click();
    });
    firm_table_window->open_step();
    firm_table_window->open_table(path);
    QTRY_VERIFY_WITH_TIMEOUT(fixture_.catcher().boxes().size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 10000);
    const QString message = fixture_.catcher().texts().value(0);
    QVERIFY2(message.startsWith(QStringLiteral(
                 "Таблица не открыта: %1, строка 3: байт 0xCE не входит в текст UTF-8, а строка 2 "
                 "записана в UTF-8: в таблице смешаны две кодировки")
                                    .arg(path)),
        qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("--encoding")), qPrintable(message));
    QCOMPARE(buttons, QStringList({"UTF-8", "Windows-1251", "Отмена"}));
    // Read again as Windows-1251: the second firm's name comes out right.
    const FirmTableModel *model = firm_table_window->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, column_headed(model, QStringLiteral("Firm"))).data().toString(),
        QStringLiteral("ООО «Бета»"));
    QCOMPARE(fixture_.catcher().boxes().size(), 1);
}

void FirmTableTest::offered_results_name_fits_the_file_system()
{
    const QString path = fixture_.dir().path(QString(124, QChar(u'Ж')) + QStringLiteral(".csv"));
    QVERIFY(write_bytes(path, bytes_of(table_path_)));
    open_and_wait(path);
    const QString offered = firm_table_window->suggested_results_name();
    QVERIFY2(QFile::encodeName(offered).size() <= 255, qPrintable(offered));
    QVERIFY(offered.endsWith(QStringLiteral(".csv")));
    firm_table_window->save_results(fixture_.dir().path(offered));
    QVERIFY(QFileInfo::exists(fixture_.dir().path(offered)));
}

// A table too large to sort at once is sorted on a thread of its own: the
// window answers, the rows keep their order until the new one is ready,
// and the pointer shows work under way.
void FirmTableTest::large_table_sorted_while_the_window_answers()
{
    // The model's tester walks every row after each change, on the window's
    // thread: it is left out where the window's own pauses are measured.
    model_tester_.reset();
    // More rows than a sort takes on the window's thread.
    const int rows = static_cast<int>(FirmTableModel::sorted_in_place_rows) + million_rows / 5;
    const QString path = fixture_.dir().path(QStringLiteral("large.csv"));
    QVERIFY(write_bytes(path, large_table(rows)));
    open_and_wait(path);
    auto *view = control<QTableView>(firm_table_window, "FirmTable");
    const FirmTableModel *model = firm_table_window->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    view->selectRow(5);
    const QString current = model->index(5, name).data().toString();
    const QString first = model->index(0, name).data().toString();

    Ticker ticker;
    view->sortByColumn(name, Qt::AscendingOrder);
    QVERIFY(model->sorting());
    QCOMPARE(model->index(0, name).data().toString(), first);
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!model->sorting(), 120000);
    QVERIFY2(ticker.longest_gap_ms() < 1000, qPrintable(QString::number(ticker.longest_gap_ms())));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Numbers within the names by value.
    QCOMPARE(column_texts(model, name).mid(0, 3), QStringList({"Фирма 0", "Фирма 1", "Фирма 2"}));
    QCOMPARE(model->index(rows - 1, name).data().toString(), QStringLiteral("Фирма %1").arg(rows - 1));
    QCOMPARE(model->index(view->currentIndex().row(), name).data().toString(), current);

    // A filter keeps the order sorted.
    auto *filter = control<QComboBox>(firm_table_window, "RowFilter");
    filter->setCurrentIndex(filter->findText(QStringLiteral("только с ошибками")));
    filter->setCurrentIndex(filter->findText(QStringLiteral("все фирмы")));
    QCOMPARE(model->index(0, name).data().toString(), QStringLiteral("Фирма 0"));
}

// The results of a million firms are written on a thread of their own: the
// window answers meanwhile; "Отмена" leaves the old file as it was, and no
// temporary file; a save that runs to its end writes every row.
void FirmTableTest::results_saved_while_the_window_answers_and_cancel_keeps_the_old_file()
{
    // As above: the model's tester is left out where pauses are measured.
    model_tester_.reset();
    const int rows = million_rows;
    const QString path = fixture_.dir().path(QStringLiteral("million.csv"));
    QVERIFY(write_bytes(path, large_table(rows)));
    open_and_wait(path);
    QCOMPARE(firm_table_window->model()->rowCount(), rows);

    const QString workbook = fixture_.dir().path(QStringLiteral("results.xlsx"));
    QVERIFY(write_bytes(workbook, "old results"));
    auto *summary = control<QLabel>(firm_table_window, "SummaryLabel");
    {
        Ticker ticker;
        firm_table_window->start_saving(workbook);
        QVERIFY(firm_table_window->saving());
        QTRY_VERIFY_WITH_TIMEOUT(summary->text().startsWith(QStringLiteral("Записано строк: ")), 10000);
        QTest::qWait(500);
        QVERIFY(firm_table_window->saving());
        control<QPushButton>(firm_table_window, "CancelButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->saving(), 10000);
        QVERIFY2(ticker.longest_gap_ms() < 1000, qPrintable(QString::number(ticker.longest_gap_ms())));
        QVERIFY(ticker.ticks() > 0);
    }
    QCOMPARE(bytes_of(workbook), QByteArray("old results"));
    QVERIFY2(
        summary->text().startsWith(QStringLiteral("Сохранение отменено, файл «results.xlsx» не изменен.")),
        qPrintable(summary->text()));
    QCOMPARE(QDir(fixture_.dir().path(QString()))
                 .entryList({QStringLiteral(".*.tmp")}, QDir::Hidden | QDir::Files),
        QStringList());

    const QString saved = fixture_.dir().path(QStringLiteral("results.csv"));
    {
        Ticker ticker;
        QSignalSpy ended(firm_table_window, &FirmTableWindow::savingEnded);
        firm_table_window->start_saving(saved);
        QVERIFY(ended.wait(120000));
        QVERIFY2(ticker.longest_gap_ms() < 1000, qPrintable(QString::number(ticker.longest_gap_ms())));
    }
    const QByteArray written = bytes_of(saved);
    QCOMPARE(written.count('\n'), rows + 1);
    QVERIFY(written.startsWith("Фирма;S;pz;n;w;K;y3;y4;1 S;"));
    QCOMPARE(fixture_.catcher().texts(), QStringList());
}

// The workbook library's own lines about a fault reach the program's
// standard error: the windows never send the process's standard error
// elsewhere while a workbook is written (their other threads' messages
// would be lost). Run as root, on a full file system of the test's own.
void FirmTableTest::workbook_library_leaves_standard_error_to_the_program()
{
    ScratchMount mount;
    if (!mount.mounted())
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(write_bytes(table_path_, large_table(20000)));
    open_and_wait(table_path_);
    const QString captured = fixture_.dir().path(QStringLiteral("stderr.txt"));
    QString message;
    {
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
        try {
            firm_table_window->save_results(mount.path(QStringLiteral("results.xlsx")));
        } catch (const std::runtime_error &error) {
            message = QString::fromUtf8(error.what());
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    QVERIFY2(message.endsWith(QStringLiteral("не удаётся записать книгу XLSX: на диске нет места")),
        qPrintable(message));
    QVERIFY2(bytes_of(captured).contains("[ERROR]"), bytes_of(captured).constData());
}

// A table that another program writes to while the window reads it is
// refused, not taken half old, half new; the table shown stays.
void FirmTableTest::table_changed_while_read_is_refused()
{
    open_and_wait(table_path_);
    const QString path = fixture_.dir().path(QStringLiteral("growing.csv"));
    QVERIFY(write_bytes(path, large_table(million_rows * 2 / 5)));
    firm_table_window->open_table(path);
    QTest::qWait(20);
    QVERIFY(firm_table_window->computing());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("Фирма N;100000;80;8;3000;200000;10000;8000\n") > 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    QCOMPARE(fixture_.catcher().texts(),
        QStringList(error_box_text(
            QStringLiteral("Таблица не открыта: %1: файл изменился, пока его читали (в него пишет или его "
                           "заменила другая программа): прочитанное может быть частью старым, частью новым; "
                           "откройте его снова, когда запись закончится")
                .arg(path))));
    QCOMPARE(firm_table_window->table_file(), table_path_);
    QCOMPARE(firm_table_window->model()->rowCount(), 6);
}

QTEST_MAIN(FirmTableTest)

#include "tst_firm_table.moc"
