// The register of cases in the windows: "Журнал расчетов" (the search, a
// firm's periods side by side, its criteria over periods, its charts,
// opening a period, the export), the case stored on Ctrl+S, a table of firms
// stored as a period, criteria 2 and 4 from the register in the table of
// firms and the report, and the register's address in the settings;
// against an SQLite register in the test's data folder.

#include "case_fixtures.h"
#include "controls.h"
#include "register_fixture.h"
#include "window_set_fixture.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit5.h"
#include "case_register/register_tables.h"
#include "case_windows/current_case.h"
#include "cases/case_figures.h"
#include "cases/program_settings.h"
#include "firm_table/firm_table_window.h"
#include "register_windows/case_storing.h"
#include "register_windows/register_address_dialog.h"
#include "register_windows/register_window.h"
#include "report/report_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "tables/table.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <map>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(cases::Case)
Q_DECLARE_METATYPE(std::vector<cases::Case>)

namespace {

constexpr const char *romashka = "7707083893";

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void store(const std::vector<cases::Case> &months)
{
    const std::unique_ptr<case_register::Register> register_of_cases = test_register();
    for (const cases::Case &kept : months)
        register_of_cases->save(kept);
}

// Makes a case the current one, as a firm opened from a table would be.
void put_into_windows(ModalCatcher &catcher, const cases::Case &kept)
{
    shell::current_case()->show(kept);
    Form5->hide();
    QTest::qWait(20);
    catcher.clear();
}

// Types the file's path into the file dialog's name field and accepts it.
// The file the dialog offered, selected in its list once the dialog has read
// its folder, is let go first, as typing into the focused field does: else
// the dialog would take it instead of the path typed.
std::function<void(QFileDialog *)> choose(const QString &path)
{
    return [path](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        if (auto *files = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
            files->selectionModel()->clear();
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

QStringList column_titles(const QAbstractItemModel *model)
{
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal).toString();
    return titles;
}

// A row of the periods, across its columns.
QStringList periods_row(PeriodsModel::Kind kind, std::size_t which = 0)
{
    const PeriodsModel *model = register_window->periods_model();
    const int row = PeriodsModel::row_of(kind, which);
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

QString number_text(double value)
{
    // The table's text ("-2432376.00"), then grouped by threes with no-break
    // spaces and given the decimal comma, as documents write a figure.
    QString text = QString::fromStdString(tables::table_number_text(value));
    const qsizetype point = text.indexOf(u'.');
    const qsizetype whole_end = point < 0 ? text.size() : point;
    text.replace(u'.', u',');
    const qsizetype first_digit = text.startsWith(u'-') ? 1 : 0;
    for (qsizetype at = whole_end - 3; at > first_digit; at -= 3)
        text.insert(at, QChar(0x00A0));
    return text;
}

// The points of a chart's line, by its name.
QList<QPointF> points_of(const char *chart, const QString &line)
{
    for (QAbstractSeries *series : control<QChartView>(register_window, chart)->chart()->series())
        if (series->name() == line)
            return static_cast<QLineSeries *>(series)->points();
    qFatal("%s has no line %s", chart, qPrintable(line));
}

// The firms the register holds, each as "ИНН ММ.ГГГГ" for each period of
// its history, in the order of their taxpayer numbers.
QStringList stored_periods()
{
    const std::unique_ptr<case_register::Register> register_of_cases = test_register();
    QStringList stored;
    for (const case_register::FirmSummary &firm : register_of_cases->firms())
        for (const case_register::StoredCase &kept : register_of_cases->history(firm.inn))
            stored << QString::fromStdString(kept.inn + " " + kept.period.text());
    return stored;
}

// Opens a table of firms (UTF-8 text) in the table window and waits for
// its computation and its criteria from the register.
void open_table(WorkingDirectory &dir, const QString &text)
{
    dir.write(QStringLiteral("фирмы.csv"), text.toUtf8());
    firm_table_window->open_step();
    QSignalSpy read(firm_table_window, &FirmTableWindow::registerCriteriaRead);
    firm_table_window->open_table(dir.path(QStringLiteral("фирмы.csv")));
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0, 60000);
}

int column_headed(const QAbstractItemModel *model, const QString &header)
{
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == header)
            return column;
    qFatal("no column %s", qPrintable(header));
}

// The texts of a table window's row, by the firm's name, in the columns
// named.
QStringList firm_texts(const QString &firm, const QStringList &headers)
{
    const FirmTableModel *model = firm_table_window->model();
    const int name = column_headed(model, QStringLiteral("Фирма"));
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, name).data().toString() == firm) {
            QStringList texts;
            for (const QString &header : headers)
                texts << model->index(row, column_headed(model, header)).data().toString();
            return texts;
        }
    qFatal("no firm %s", qPrintable(firm));
}

const QString table_head =
    QStringLiteral("Фирма;ИНН;КПП;Выручка;% прямых затрат;Численность сотрудников;Средняя з/пл;K;y3;y4");

PassingNotice *passing_notice()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<PassingNotice *>(window))
            return notice;
    return nullptr;
}

} // namespace

class RegisterWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        shell::prepare_application();
        qunsetenv("KALVENTA_REGISTER");
    }
    void init()
    {
        CHECKED(program_.set_up());
        firm_tester_ = std::make_unique<QAbstractItemModelTester>(
            register_window->firm_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        periods_tester_ = std::make_unique<QAbstractItemModelTester>(
            register_window->periods_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        qunsetenv("KALVENTA_REGISTER");
        firm_tester_.reset();
        periods_tester_.reset();
        program_.tear_down();
    }

    void window_reached_from_the_menu_and_the_keyboard();
    void search_finds_firms_by_inn_or_name_data();
    void search_finds_firms_by_inn_or_name();
    void periods_shown_side_by_side();
    void charts_draw_the_burdens_and_the_wages();
    void criteria_over_periods_tell_the_months_of_each_year_data();
    void criteria_over_periods_tell_the_months_of_each_year();
    void a_period_opened_becomes_the_current_case();
    void export_writes_what_the_register_program_writes();
    void cells_copied_as_a_spreadsheet_takes_them();
    void each_save_stored_as_a_revision();
    void table_stored_as_a_period_data();
    void table_stored_as_a_period();
    void table_shows_criteria_over_periods_from_the_register();
    void report_shows_criteria_over_periods_data();
    void report_shows_criteria_over_periods();
    void file_saved_when_the_register_fails_data();
    void file_saved_when_the_register_fails();
    void address_kept_in_the_settings();

private:
    WindowSetFixture program_;
    std::unique_ptr<QAbstractItemModelTester> firm_tester_;
    std::unique_ptr<QAbstractItemModelTester> periods_tester_;
};

// "Журнал расчетов…" opens the window; Enter in the search field searches
// and the firms found take the focus; every control that takes input has a
// name a screen reader says.
void RegisterWindowsTest::window_reached_from_the_menu_and_the_keyboard()
{
    store({month_of_firm("ООО «Ромашка»", romashka, "01.2024")});
    auto *item = control<QAction>(Form_main, "RegisterItem");
    QCOMPARE(item->text(), QStringLiteral("&Журнал расчетов…"));
    item->trigger();
    QVERIFY(register_window->isVisible());
    QCOMPARE(register_window->windowTitle(), QStringLiteral("Журнал расчетов"));
    // The current case has no ИНН: nothing is looked for.
    auto *field = control<QLineEdit>(register_window, "SearchField");
    QCOMPARE(register_window->focusWidget(), static_cast<QWidget *>(field));
    QCOMPARE(register_window->firm_model()->rowCount(), 0);
    for (const char *name : {"SearchField", "FirmList", "PeriodsTable", "CriteriaTable", "RegisterTabs"})
        QVERIFY2(!control<QWidget>(register_window, name)->accessibleName().isEmpty(), name);
    QCOMPARE(field->accessibleName(), QStringLiteral("ИНН или наименование:"));
    QVERIFY(QTest::qWaitForWindowActive(register_window));
    QTest::keyClicks(field, QStringLiteral("770708"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(register_window->firm_model()->rowCount(), 1);
    QCOMPARE(register_window->focusWidget(), control<QWidget>(register_window, "FirmList"));
    QVERIFY(register_window->shown_firm() != nullptr);
    QCOMPARE(control<QLabel>(register_window, "RegisterLabel")->text(),
        QStringLiteral("Журнал: ") + QString::fromStdString(case_register::default_register_file()));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void RegisterWindowsTest::search_finds_firms_by_inn_or_name_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // taxpayer numbers, in the list's order

    QTest::newRow("a whole ИНН") << "7707083893" << QStringList{"7707083893"};
    QTest::newRow("first digits of one") << "7706" << QStringList{"7706107510"};
    // By name: «АО «Вектор»», «ООО «Ёлка»», «ООО «Ромашка»».
    QTest::newRow("first digits of several") << "77" << QStringList{"7706107510", "7736050003", "7707083893"};
    QTest::newRow("a part of a name, in any case") << "РОМАШ" << QStringList{"7707083893"};
    QTest::newRow("«е» for «ё»") << "елка" << QStringList{"7736050003"};
    QTest::newRow("an entrepreneur") << "иванов" << QStringList{"500100732259"};
    QTest::newRow("nothing") << "Лютик" << QStringList{};
}

// The firms found are listed once each, with what `kalventa-register firms`
// says of them.
void RegisterWindowsTest::search_finds_firms_by_inn_or_name()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    store({month_of_firm("ООО «Ромашка»", romashka, "01.2024"),
        month_of_firm("ООО «Ромашка»", romashka, "02.2024"),
        month_of_firm("ООО «Ромашка», филиал", romashka, "02.2024"),
        month_of_firm("ООО «Ёлка»", "7736050003", "02.2024"),
        month_of_firm("АО «Вектор»", "7706107510", "02.2024"),
        month_of_firm("ИП Иванов", "500100732259", "02.2024")});
    // A second code of reason of the same firm.
    cases::Case branch = month_of_firm("ООО «Ромашка»", romashka, "03.2024");
    branch.details.kpp = "773601002";
    store({branch});

    register_window->open_step();
    register_window->search(text);
    const FirmListModel *model = register_window->firm_model();
    QStringList listed;
    for (int row = 0; row < model->rowCount(); ++row)
        listed << model->index(row, 0).data().toString();
    QCOMPARE(listed, found);
    std::map<std::string, std::vector<std::string>> firms;
    for (const case_register::FirmSummary &firm : test_register()->firms())
        firms[firm.inn] = case_register::firm_row(firm);
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->index(row, column).data().toString();
        QStringList expected;
        for (const std::string &text : firms.at(listed[row].toStdString()))
            expected << QString::fromStdString(text);
        QCOMPARE(texts, expected);
    }
    QStringList header;
    for (const std::string &name : case_register::firms_header())
        header << QString::fromStdString(name);
    QCOMPARE(column_titles(model), header);
    QCOMPARE(control<QLabel>(register_window, "FoundLabel")->text(),
        found.isEmpty() ? QStringLiteral("В журнале нет фирм, найденных по «%1»").arg(text)
                        : QStringLiteral("Найдено фирм: %1").arg(found.size()));
    // The first firm found is shown.
    QCOMPARE(register_window->shown_firm() != nullptr, !found.isEmpty());
    if (!found.isEmpty())
        QCOMPARE(QString::fromStdString(register_window->shown_firm()->summary.inn), found.first());
}

// A column for each period, oldest first, each the latest revision; the
// inputs as typed, the results, burdens and criteria as the case computes
// them; a period of two codes of reason in two columns.
void RegisterWindowsTest::periods_shown_side_by_side()
{
    cases::Case january = month_of_firm("ООО «Ромашка»", romashka, "01.2024");
    january.paid[0] = "20000";
    january.paid[1] = "1000";
    cases::Case february = month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1100000");
    cases::Case february_again = month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1150000", "20000");
    cases::Case march = month_of_firm("ООО «Ромашка»", romashka, "03.2024", "0");
    cases::Case march_branch = month_of_firm("ООО «Ромашка»", romashka, "03.2024", "500000");
    march_branch.details.kpp = "773601002";
    store({january, february, february_again, march, march_branch});

    shell::current_case()->show(february);
    program_.catcher().clear();
    register_window->open_step();
    QVERIFY(register_window->isVisible());
    QCOMPARE(control<QLineEdit>(register_window, "SearchField")->text(), QString::fromLatin1(romashka));
    QCOMPARE(register_window->focusWidget(), control<QWidget>(register_window, "PeriodsTable"));
    const PeriodsModel *model = register_window->periods_model();
    QCOMPARE(column_titles(model),
        QStringList({"01.2024", "02.2024", "03.2024, КПП 773601001", "03.2024, КПП 773601002"}));
    // The latest period is the current column.
    QCOMPARE(control<QTableView>(register_window, "PeriodsTable")->currentIndex().column(), 3);
    QCOMPARE(control<QLabel>(register_window, "FirmLabel")->text(),
        QStringLiteral("ООО «Ромашка», ИНН 7707083893: периодов 3, с 01.2024 по 03.2024"));

    const std::vector<cases::Case> shown{january, february_again, march, march_branch};
    std::vector<cases::CaseFigures> figures;
    for (const cases::Case &kept : shown)
        figures.push_back(cases::figures_of(kept, {}));
    QCOMPARE(periods_row(PeriodsModel::Kind::input, 0),
        QStringList({"1\u00A0000\u00A0000", "1\u00A0150\u00A0000", "0", "500\u00A0000"}));
    QCOMPARE(periods_row(PeriodsModel::Kind::input, 5),
        QStringList({"10\u00A0000", "20\u00A0000", "10\u00A0000", "10\u00A0000"}));
    for (const std::size_t position : {5U, 6U, 21U, 22U, 23U, 24U, 26U, 27U}) {
        QStringList expected;
        for (const cases::CaseFigures &case_figures : figures)
            expected << (case_figures.results.delivered >= position
                    ? number_text(case_figures.results.values[position - 1])
                    : QString());
        QCOMPARE(periods_row(PeriodsModel::Kind::result, position), expected);
    }
    // Zero revenue stops the computation before the burdens.
    QCOMPARE(periods_row(PeriodsModel::Kind::result, 26)[2], QString());
    QStringList burdens;
    QStringList actual;
    for (const cases::CaseFigures &case_figures : figures) {
        burdens << (case_figures.indicators.available()
                ? number_text(case_figures.indicators.comparable_burden)
                : QString());
        actual << (case_figures.actual_burden ? number_text(*case_figures.actual_burden) : QString());
    }
    QCOMPARE(periods_row(PeriodsModel::Kind::comparable_burden), burdens);
    QCOMPARE(periods_row(PeriodsModel::Kind::actual_burden), actual);
    QVERIFY(!actual[0].isEmpty());
    QCOMPARE(periods_row(PeriodsModel::Kind::sector_burden), QStringList({"12,5", "12,5", "12,5", "12,5"}));
    QCOMPARE(periods_row(PeriodsModel::Kind::sector_wage),
        QStringList({"65\u00A0000", "65\u00A0000", "65\u00A0000", "65\u00A0000"}));
    for (std::size_t k = 0; k < criteria::single_period_numbers.size(); ++k) {
        QStringList answers;
        for (const cases::CaseFigures &case_figures : figures)
            answers << QString::fromUtf8(criteria::answer_text(case_figures.criteria[k].answer).data());
        QCOMPARE(periods_row(PeriodsModel::Kind::criterion, k), answers);
    }
    // Criterion 5: a wage of 3000 against the sector's 65000.
    QCOMPARE(periods_row(PeriodsModel::Kind::criterion, 2)[0], QStringLiteral("да"));
    QCOMPARE(periods_row(PeriodsModel::Kind::losses),
        QStringList({"нет данных", "нет данных", "нет данных", "нет данных"}));
    QCOMPARE(
        periods_row(PeriodsModel::Kind::revision), QStringList({"1 из 1", "2 из 2", "1 из 1", "1 из 1"}));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

// The burden chart draws the comparable and the actual burden and the
// sector's, the wage chart the firm's average wage and the sector's; a
// period without a figure leaves its point out.
void RegisterWindowsTest::charts_draw_the_burdens_and_the_wages()
{
    cases::Case january = month_of_firm("ООО «Ромашка»", romashka, "01.2024");
    january.paid = {"20000", "1000", "", "", "", ""};
    cases::Case february = month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1200000");
    february.inputs[3] = "3500";
    february.sector = tables::SectorReferenceRow{"2024", "46", "77", "10", "", "", "70000"};
    cases::Case march = month_of_firm("ООО «Ромашка»", romashka, "03.2024", "0");
    march.sector.reset();
    store({january, february, march});
    register_window->open_step();
    register_window->search(QString::fromLatin1(romashka));

    const cases::CaseFigures first = cases::figures_of(january, {});
    const cases::CaseFigures second = cases::figures_of(february, {});
    QVERIFY(first.actual_burden);
    QCOMPARE(points_of("BurdenChart", QStringLiteral("Сопоставимая налоговая нагрузка")),
        QList<QPointF>({{0, first.indicators.comparable_burden}, {1, second.indicators.comparable_burden}}));
    QCOMPARE(points_of("BurdenChart", QStringLiteral("Фактическая налоговая нагрузка")),
        QList<QPointF>({{0, *first.actual_burden}}));
    QCOMPARE(points_of("BurdenChart", QStringLiteral("Налоговая нагрузка отрасли")),
        QList<QPointF>({{0, 12.5}, {1, 10}}));
    QCOMPARE(points_of("WageChart", QStringLiteral("Средняя зарплата фирмы")),
        QList<QPointF>({{0, 3000}, {1, 3500}, {2, 3000}}));
    QCOMPARE(points_of("WageChart", QStringLiteral("Зарплата в отрасли по региону")),
        QList<QPointF>({{0, 65000}, {1, 70000}}));
    // A screen reader hears the values.
    const QString described = control<QChartView>(register_window, "WageChart")->accessibleDescription();
    QVERIFY2(described.contains(
                 QStringLiteral("Средняя зарплата фирмы: 01.2024 — 3\u00A0000,00; 02.2024 — 3\u00A0500,00; "
                                "03.2024 — 3\u00A0000,00")),
        qPrintable(described));
    QVERIFY2(control<QChartView>(register_window, "BurdenChart")
                 ->accessibleDescription()
                 .contains(QStringLiteral("Фактическая налоговая нагрузка: 01.2024 — ")),
        qPrintable(control<QChartView>(register_window, "BurdenChart")->accessibleDescription()));

    // Another firm draws its own lines; none, none.
    store({month_of_firm("ООО «Ёлка»", "7736050003", "05.2024")});
    register_window->search(QStringLiteral("7736050003"));
    QCOMPARE(points_of("WageChart", QStringLiteral("Средняя зарплата фирмы")), QList<QPointF>({{0, 3000}}));
    register_window->search(QStringLiteral("Лютик"));
    QCOMPARE(points_of("WageChart", QStringLiteral("Средняя зарплата фирмы")), QList<QPointF>());
}

void RegisterWindowsTest::criteria_over_periods_tell_the_months_of_each_year_data()
{
    QTest::addColumn<std::vector<cases::Case>>("months");
    QTest::addColumn<QStringList>("answers"); // criteria 2, 3, 4
    QTest::addColumn<QString>("years");

    QTest::newRow("two incomplete years at a loss, costs growing")
        << loss_making_firm() << QStringList{"да", "нет", "да"}
        << QStringLiteral(
               "Месяцев с финансовым результатом по годам: 2022 г. — 3 мес. (неполный год); 2023 г. — "
               "3 мес. (неполный год). В неполном году меньше 12 месяцев: его результат для критерия 2 — "
               "сумма только этих месяцев.");
    std::vector<cases::Case> whole_year;
    for (int month = 1; month <= 12; ++month)
        whole_year.push_back(month_of_firm("АО «Убыток»", loss_making_inn,
            (month < 10 ? "0" : "") + std::to_string(month) + ".2023", "1000000", "10000"));
    whole_year.push_back(month_of_firm("АО «Убыток»", loss_making_inn, "01.2024", "1000000", "10000"));
    QTest::newRow("a whole year and a month, at a profit")
        << whole_year << QStringList{"нет", "нет", "нет"}
        << QStringLiteral("Месяцев с финансовым результатом по годам: 2023 г. — 12 мес.; 2024 г. — 1 мес. "
                          "(неполный год). В неполном году меньше 12 месяцев: его результат для критерия 2 — "
                          "сумма только этих месяцев.");
}

// The criteria over the periods with their figures, and the months each
// year has: a year of fewer than 12 says so.
void RegisterWindowsTest::criteria_over_periods_tell_the_months_of_each_year()
{
    QFETCH(std::vector<cases::Case>, months);
    QFETCH(QStringList, answers);
    QFETCH(QString, years);

    store(months);
    register_window->open_step();
    register_window->search(QString::fromLatin1(loss_making_inn));
    const auto *table = control<QTableWidget>(register_window, "CriteriaTable");
    const case_register::TextTable expected =
        case_register::criteria_table(case_register::criteria_of(test_register()->history(loss_making_inn)));
    QCOMPARE(table->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 1)->text(), answers[row]);
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table->item(row, column)->text(),
                QString::fromStdString(
                    expected.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]));
    }
    const QString months_text = control<QLabel>(register_window, "MonthsLabel")->text();
    QVERIFY2(months_text.startsWith(years), qPrintable(months_text));
    // The criteria as they stood at each period end where the firm stands.
    QCOMPARE(periods_row(PeriodsModel::Kind::losses).last(), answers[0]);
    QCOMPARE(periods_row(PeriodsModel::Kind::growth).last(), answers[2]);
}

// Enter on a period (or "Открыть расчет") makes its case the current one:
// the windows hold it and the output window computes it; a case changed and
// not saved is offered to be saved first.
void RegisterWindowsTest::a_period_opened_becomes_the_current_case()
{
    cases::Case january = month_of_firm("ООО «Ромашка»", romashka, "01.2024");
    january.paid[0] = "20000";
    const cases::Case february = month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1100000");
    store({january, february});
    register_window->open_step();
    register_window->search(QString::fromLatin1(romashka));
    auto *view = control<QTableView>(register_window, "PeriodsTable");
    QVERIFY(QTest::qWaitForWindowActive(register_window));
    view->setFocus();
    view->setCurrentIndex(register_window->periods_model()->index(3, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(shell::current_case()->value(), january);
    QVERIFY(Form5->isVisible());
    QCOMPARE(Form5->result_fields().first()->text().trimmed(), QStringLiteral("1000000.00"));

    view->setCurrentIndex(register_window->periods_model()->index(0, 1));
    control<QPushButton>(register_window, "OpenPeriodButton")->click();
    QCOMPARE(shell::current_case()->value(), february);
    QCOMPARE(Form5->result_fields().first()->text().trimmed(), QStringLiteral("1100000.00"));
    QVERIFY(program_.catcher().boxes().isEmpty());

    // A case changed and not saved is offered to be saved first: "Отмена"
    // keeps it, "Не сохранять" lets the period in.
    Form20->set_input_texts({"2000000", "80", "8", "3000", "200000", "10000", "8000"});
    const cases::Case changed = shell::current_case()->value();
    program_.catcher().answer_with(QMessageBox::Cancel);
    register_window->open_period(0);
    QCOMPARE(program_.catcher().texts(), QStringList{"Сохранить изменения в расчете «ООО «Ромашка»»?"});
    QCOMPARE(shell::current_case()->value(), changed);
    program_.catcher().clear();
    program_.catcher().answer_with(QMessageBox::Discard);
    register_window->open_period(0);
    QCOMPARE(program_.catcher().texts(), QStringList{"Сохранить изменения в расчете «ООО «Ромашка»»?"});
    QCOMPARE(shell::current_case()->value(), january);
}

// "Экспорт…" writes the history as `kalventa-register history` writes it,
// byte for byte; a name that ends in ".xlsx" is a workbook.
void RegisterWindowsTest::export_writes_what_the_register_program_writes()
{
    cases::Case january = month_of_firm("ООО «Ромашка»", romashka, "01.2024");
    january.paid[0] = "20000";
    store({january, month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1100000"),
        month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1150000")});
    register_window->open_step();
    register_window->search(QString::fromLatin1(romashka));

    const QString exported = program_.dir().path(QStringLiteral("история.csv"));
    {
        ModalDialogAnswer<QFileDialog> answer(choose(exported));
        control<QPushButton>(register_window, "ExportButton")->click();
        QCOMPARE(answer.seen(), QStringLiteral("Экспорт истории фирмы"));
    }
    QVERIFY(program_.catcher().boxes().isEmpty());
    const QString written = program_.dir().path(QStringLiteral("program.csv"));
    QProcess tool;
    tool.start(QStringLiteral(KALVENTA_REGISTER_BINARY),
        {QStringLiteral("--register"), QString::fromStdString(case_register::default_register_file()),
            QStringLiteral("history"), QString::fromLatin1(romashka), QStringLiteral("-o"), written});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(!bytes_of(written).isEmpty());
    QCOMPARE(bytes_of(exported), bytes_of(written));

    const QString workbook = program_.dir().path(QStringLiteral("история.xlsx"));
    register_window->export_history(workbook);
    QVERIFY(bytes_of(workbook).startsWith("PK"));
    // A file that cannot be written is said in the error box.
    try {
        register_window->export_history(program_.dir().path(QStringLiteral("нет такой папки/история.csv")));
        QFAIL("exported into a folder that is not there");
    } catch (const std::exception &error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("История не сохранена: ")),
            error.what());
    }
}

// Ctrl+C copies the cells chosen, or all of them, with their periods and
// their rows' names, fields between tabs.
void RegisterWindowsTest::cells_copied_as_a_spreadsheet_takes_them()
{
    store({month_of_firm("ООО «Ромашка»", romashka, "01.2024"),
        month_of_firm("ООО «Ромашка»", romashka, "02.2024", "1100000")});
    register_window->open_step();
    register_window->search(QString::fromLatin1(romashka));
    auto *view = control<QTableView>(register_window, "PeriodsTable");
    QVERIFY(QTest::qWaitForWindowActive(register_window));
    view->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), static_cast<qsizetype>(PeriodsModel::rows().size() + 1));
    QCOMPARE(lines[0], QStringLiteral("\t01.2024\t02.2024"));
    QCOMPARE(lines[1], QStringLiteral("Выручка\t1000000\t1100000"));

    // Two cells of a row: that row alone.
    const QAbstractItemModel *model = view->model();
    view->selectionModel()->select(
        QItemSelection(model->index(1, 0), model->index(1, 1)), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(
        QApplication::clipboard()->text(), QStringLiteral("\t01.2024\t02.2024\n% прямых затрат\t80\t80\n"));
}

// Each Ctrl+S stores the case in the register as a revision of its period,
// and a notice says so; the register window shows it when it comes back.
void RegisterWindowsTest::each_save_stored_as_a_revision()
{
    const cases::Case kept = firm_case();
    put_into_windows(program_.catcher(), kept);
    const QString path = program_.dir().path(QStringLiteral("ромашка.csv"));
    {
        ModalDialogAnswer<QFileDialog> answer(choose(path));
        control<QAction>(Form_main, "SaveCaseItem")->trigger();
    }
    QCOMPARE(program_.catcher().texts(), QStringList());
    QCOMPARE(cases::read_case(path.toStdString()), kept);
    std::vector<case_register::StoredCase> history = test_register()->history(romashka);
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(history[0].revision, 1);
    QCOMPARE(history[0].as_case(), kept);
    PassingNotice *notice = passing_notice();
    QVERIFY(notice != nullptr && notice->isVisible());
    QCOMPARE(notice->text(),
        QStringLiteral("Расчет сохранен в файл «ромашка.csv» и записан в журнал расчетов: "
                       "ИНН 7707083893, период 03.2024, ревизия 1"));
    QVERIFY(!notice->hasFocus());
    register_window->open_step();
    QCOMPARE(periods_row(PeriodsModel::Kind::revision), QStringList({"1 из 1"}));

    // Saved again with another revenue (to another file): the second
    // revision counts.
    Form20->set_input_texts({"2000000", "80", "8", "3000", "200000", "10000", "8000"});
    {
        ModalDialogAnswer<QFileDialog> answer(choose(program_.dir().path(QStringLiteral("ромашка-2.csv"))));
        control<QAction>(Form_main, "SaveCaseItem")->trigger();
    }
    QCOMPARE(program_.catcher().texts(), QStringList());
    QCOMPARE(test_register()->revisions(romashka, "773601001", case_register::Period{2024, 3}).size(),
        std::size_t(2));
    history = test_register()->history(romashka);
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(history[0].columns.text("S"), std::string("2000000"));
    QVERIFY(notice->text().endsWith(QStringLiteral("ревизия 2")));
    // The window, come back to, reads the register again.
    register_window->open_step();
    QCOMPARE(periods_row(PeriodsModel::Kind::revision), QStringList({"2 из 2"}));
    QCOMPARE(periods_row(PeriodsModel::Kind::input, 0), QStringList({"2\u00A0000\u00A0000"}));
}

void RegisterWindowsTest::table_stored_as_a_period_data()
{
    QTest::addColumn<QString>("table"); // after the head, with ";Период" when it ends so
    QTest::addColumn<QString>("period"); // typed into the dialog; "" none asked for; "-" cancelled
    QTest::addColumn<QStringList>("stored"); // "ИНН ММ.ГГГГ"
    QTest::addColumn<QString>("message"); // "{register}" the register's file

    // The second row has no ИНН, the fourth a wrong one: the box names them
    // by the lines the window heads them with, the blank line counted.
    const QString rows =
        QStringLiteral("ООО «Альфа»;7707083893;773601001;1000000;80;8;3000;200000;10000;8000\n"
                       "ООО «Бета»;;;2500000;60;12;45000;900000;30000;12000\n"
                       "\n"
                       "ООО «Гамма»;7736050003;;350000;95;20;25000;100000;90000;5000\n"
                       "ООО «Дельта»;7736050004;;350000;95;20;25000;100000;90000;5000\n");
    const QString refused = QStringLiteral(
        "\nНе записано строк: 2 — нет верного ИНН или периода:"
        "\nстрока 3: ИНН «» должен состоять из 10 цифр (организация) или из 12 цифр (индивидуальный "
        "предприниматель), а в нем цифр: 0"
        "\nстрока 6: ИНН «7736050004»: не сходится контрольная 10-я цифра — по контрольной сумме она "
        "должна быть 3");
    QTest::newRow("a table without «Период»: the period asked for")
        << rows << "02.2024" << QStringList{"7707083893 02.2024", "7736050003 02.2024"}
        << QStringLiteral("В журнал расчетов «{register}» записано расчетов: 2 за период 02.2024.") + refused;
    QTest::newRow("the period asked for, cancelled") << rows << "-" << QStringList{} << QString();
    QTest::newRow("a table with «Период»: each row its own")
        << table_head
            + QStringLiteral(";Период\n"
                             "ООО «Альфа»;7707083893;773601001;1000000;80;8;3000;200000;10000;8000;01.2024\n"
                             "ООО «Альфа»;7707083893;773601001;1100000;80;8;3000;200000;10000;8000;2.2024\n"
                             "ООО «Гамма»;7736050003;;350000;95;20;25000;100000;90000;5000;13.2024\n")
        << "" << QStringList{"7707083893 01.2024", "7707083893 02.2024"}
        << QStringLiteral("В журнал расчетов «{register}» записано расчетов: 2 по периодам столбца «Период»."
                          "\nНе записано строк: 1 — нет верного ИНН или периода:"
                          "\nстрока 4: период «13.2024» — не месяц в виде ММ.ГГГГ");
}

// "Занести в журнал…" stores each firm of the table as its case for the
// period typed (or its own in a «Период» column), and says in a box how
// many were stored and which rows were not, and why. The firms' criteria
// over periods are read again.
void RegisterWindowsTest::table_stored_as_a_period()
{
    QFETCH(QString, table);
    QFETCH(QString, period);
    QFETCH(QStringList, stored);
    QFETCH(QString, message);

    open_table(program_.dir(), table.startsWith(table_head) ? table : table_head + u'\n' + table);
    auto *button = control<QPushButton>(firm_table_window, "StoreButton");
    QCOMPARE(button->text(), QStringLiteral("Занести в &журнал…"));
    QVERIFY(button->isEnabled());
    bool asked = false;
    {
        // Typed as a user would: "ОК" is offered only for a month.
        ModalDialogAnswer<QDialog> answer([&asked, &period](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("RegisterPeriodDialog"))
                return;
            asked = true;
            auto *field = control<QLineEdit>(dialog, "PeriodField");
            auto *ok = control<QPushButton>(dialog, "OkButton");
            QCOMPARE(field->accessibleName(), QStringLiteral("Период всех строк таблицы (ММ.ГГГГ):"));
            if (period == QStringLiteral("-")) {
                control<QPushButton>(dialog, "CancelButton")->click();
                return;
            }
            field->setText(QStringLiteral("13.2024"));
            QVERIFY(!ok->isEnabled());
            field->setText(period);
            QVERIFY(ok->isEnabled());
            ok->click();
        });
        QSignalSpy read(firm_table_window, &FirmTableWindow::registerCriteriaRead);
        button->click();
        if (!stored.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0, 60000);
    }
    QCOMPARE(asked, !period.isEmpty());
    QCOMPARE(stored_periods(), stored);
    message.replace(
        QStringLiteral("{register}"), QString::fromStdString(case_register::default_register_file()));
    QCOMPARE(program_.catcher().texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

// The table of firms shows criteria 2 and 4 of the firms the register
// holds, as the register window reckons them, and counts them among the
// criteria met; a firm the register does not hold has no data for them.
void RegisterWindowsTest::table_shows_criteria_over_periods_from_the_register()
{
    store(loss_making_firm());
    open_table(program_.dir(),
        table_head
            + QStringLiteral("\nАО «Убыток»;%1;773601001;1000000;80;8;3000;200000;950000;8000\n"
                             "ООО «Альфа»;7707083893;773601001;1000000;80;8;3000;200000;10000;8000\n")
                  .arg(QString::fromLatin1(loss_making_inn)));
    const QStringList headers{"Критерий 1", "Критерий 2", "Критерий 3", "Критерий 4", "Критерий 5",
        "Критерий 7", "Критерий 11", "Критериев"};
    const QStringList losing = firm_texts(QStringLiteral("АО «Убыток»"), headers);
    QCOMPARE(losing.mid(1, 1) + losing.mid(3, 1), QStringList({"да", "да"}));
    // The count is of every criterion answered yes, 2 and 4 among them.
    const auto yes = static_cast<int>(losing.mid(0, 7).count(QStringLiteral("да")));
    QCOMPARE(losing.last(), QString::number(yes));
    const QStringList other = firm_texts(QStringLiteral("ООО «Альфа»"), headers);
    QCOMPARE(other.mid(1, 1) + other.mid(3, 1), QStringList({"нет данных", "нет данных"}));
    QCOMPARE(other.last(), QString::number(other.mid(0, 7).count(QStringLiteral("да"))));
    // The filter of candidates takes criteria 2 and 4 in.
    auto *filter = control<QComboBox>(firm_table_window, "RowFilter");
    filter->setCurrentIndex(filter->findText(QStringLiteral("кандидаты на проверку")));
    QVERIFY(filter->currentIndex() >= 0);
    QCOMPARE(firm_table_window->model()->rowCount(), 1 + (other.last() != QStringLiteral("0") ? 1 : 0));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void RegisterWindowsTest::report_shows_criteria_over_periods_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("environment"); // KALVENTA_REGISTER
    QTest::addColumn<QStringList>("shown"); // texts of the report
    QTest::addColumn<QStringList>("not_shown");

    QTest::newRow("a firm the register holds")
        << QString::fromLatin1(loss_making_inn) << QString()
        << QStringList{"Убытки в течение двух и более календарных лет (по периодам журнала расчетов)",
               "убыточных лет: 2 из 2",
               "Критерии 2 и 4 — по периодам фирмы в журнале расчетов (6) и этому "
               "расчету."}
        << QStringList{"Критерии 2 и 4 не оценены"};
    QTest::newRow("a firm the register does not hold")
        << QString::fromLatin1(romashka) << QString()
        << QStringList{"Критерии 2 и 4 не оценены: расчетов фирмы нет в журнале расчетов"}
        << QStringList{"по периодам журнала расчетов)"};
    QTest::newRow("a register that cannot be read")
        << QString::fromLatin1(loss_making_inn) << QStringLiteral("mysql://db/register")
        << QStringList{"Критерии 2 и 4 не оценены: журнал расчетов не прочитан: адрес журнала расчетов: "
                       "адрес "
                       "вида «mysql://» не поддерживается"}
        << QStringList{"по периодам журнала расчетов)"};
}

// The report of a case shows criteria 2 and 4 over the firm's periods in
// the register, the case reported on among them, and counts them; without
// the firm in the register it says why they are not there.
void RegisterWindowsTest::report_shows_criteria_over_periods()
{
    QFETCH(QString, inn);
    QFETCH(QString, environment);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, not_shown);

    store(loss_making_firm());
    if (!environment.isEmpty())
        qputenv("KALVENTA_REGISTER", environment.toUtf8());
    cases::Case kept = month_of_firm("АО «Убыток»", inn.toStdString(), "04.2023", "1000000", "950000");
    put_into_windows(program_.catcher(), kept);
    report_window->open_step();
    const QString text = report_window->document()->toRawText().replace(QChar::Nbsp, u' ');
    for (const QString &part : shown)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + text));
    for (const QString &part : not_shown)
        QVERIFY2(!text.contains(part), qPrintable(part));
    const bool held = report_window->input().periods.has_value();
    QCOMPARE(held, environment.isEmpty() && inn == QString::fromLatin1(loss_making_inn));
    // Criteria 2 and 4 are counted among the criteria of the report.
    const std::size_t single = report_window->input().figures.criteria.size();
    QVERIFY2(text.contains(QStringLiteral("из %1.").arg(single + (held ? 2 : 0))), qPrintable(text));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void RegisterWindowsTest::file_saved_when_the_register_fails_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("environment"); // KALVENTA_REGISTER
    QTest::addColumn<QString>("kept"); // the settings' address; "{file}" a file in the data folder
    QTest::addColumn<QString>("message"); // after "…, но не записан в журнал расчетов: "

    QTest::newRow("a wrong ИНН")
        << "7707083894"
        << "03.2024"
        << ""
        << ""
        << "ИНН «7707083894»: не сходится контрольная 10-я цифра — по контрольной сумме она "
           "должна быть 3.";
    QTest::newRow("no ИНН")
        << ""
        << "03.2024"
        << ""
        << ""
        << "ИНН «» должен состоять из 10 цифр (организация) или из 12 цифр (индивидуальный "
           "предприниматель), а в нем цифр: 0.";
    // The error box adds no point after a parenthesis.
    QTest::newRow("no period") << romashka << ""
                               << ""
                               << ""
                               << "не указан период (месяц расчета ММ.ГГГГ)";
    QTest::newRow("a period that is no month") << romashka << "13.2024"
                                               << ""
                                               << ""
                                               << "период «13.2024» — не месяц в виде ММ.ГГГГ.";
    QTest::newRow("an address of another kind") << romashka << "03.2024"
                                                << "mysql://db/register"
                                                << ""
                                                << "адрес журнала расчетов: адрес вида «mysql://» не "
                                                   "поддерживается: журнал хранится в файле SQLite или в "
                                                   "базе PostgreSQL (postgresql://…)";
    QTest::newRow("a register whose folder is a file")
        << romashka << "03.2024"
        << ""
        << "{file}/register.sqlite"
        << "журнал расчетов «{file}/register.sqlite» не открывается: не удается создать папку «{file}»: это "
           "не "
           "папка.";
}

// When the register cannot take the case, the file is saved all the same,
// and the error box says which part failed and why.
void RegisterWindowsTest::file_saved_when_the_register_fails()
{
    QFETCH(QString, inn);
    QFETCH(QString, period);
    QFETCH(QString, environment);
    QFETCH(QString, kept);
    QFETCH(QString, message);

    const QString file = program_.dir().path(QStringLiteral("файл"));
    program_.dir().write(QStringLiteral("файл"), "не папка");
    kept.replace(QStringLiteral("{file}"), file);
    message.replace(QStringLiteral("{file}"), file);
    if (!environment.isEmpty())
        qputenv("KALVENTA_REGISTER", environment.toUtf8());
    if (!kept.isEmpty())
        cases::write_setting(cases::default_settings_file(), cases::register_setting, kept.toStdString());

    cases::Case saved = firm_case();
    saved.details.inn = inn.toStdString();
    saved.details.period = period.toStdString();
    put_into_windows(program_.catcher(), saved);
    const QString path = program_.dir().path(QStringLiteral("firm.csv"));
    shell::current_case()->save(path);
    QCOMPARE(program_.catcher().texts(),
        QStringList{QStringLiteral("Расчет сохранен в файл «firm.csv», но не записан в журнал расчетов: ")
            + message});
    QCOMPARE(program_.catcher().boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(cases::read_case(path.toStdString()), saved);
    QCOMPARE(shell::current_case()->file(), path);
    QVERIFY(passing_notice() == nullptr || !passing_notice()->isVisible());
    if (environment.isEmpty() && kept.isEmpty())
        QCOMPARE(test_register()->firms().size(), std::size_t(0));
}

// "Подключение…" keeps the register's address in the program's settings;
// an address with a password is refused, and KALVENTA_REGISTER goes before
// it.
void RegisterWindowsTest::address_kept_in_the_settings()
{
    const QString other = program_.dir().path(QStringLiteral("отдел/журнал.sqlite"));
    store({month_of_firm("ООО «Ромашка»", romashka, "01.2024")});
    register_window->open_step();
    register_window->search(QStringLiteral("ромашка"));
    QCOMPARE(register_window->firm_model()->rowCount(), 1);
    const auto open_dialog = [] {
        control<QPushButton>(register_window, "AddressButton")->click();
        auto *dialog = register_window->findChild<RegisterAddressDialog *>();
        if (dialog == nullptr || !dialog->isVisible())
            qFatal("no address dialog");
        return dialog;
    };

    RegisterAddressDialog *dialog = open_dialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Журнал расчетов — подключение"));
    QCOMPARE(dialog->address_field()->text(), QString());
    QCOMPARE(dialog->address_field()->accessibleName(), QStringLiteral("Адрес журнала:"));
    QVERIFY(!control<QLabel>(dialog, "EnvironmentNote")->isVisible());
    dialog->address_field()->setText(QStringLiteral("postgresql://inspector:Secret42@db/register"));
    control<QPushButton>(dialog, "OkButton")->click();
    QCOMPARE(program_.catcher().texts(),
        QStringList{QStringLiteral("Адрес журнала не сохранен: адрес журнала расчетов: пароль в адресе не "
                                   "принимается: программа не хранит паролей; сервер PostgreSQL узнает "
                                   "пользователя сам — через сокет Unix, файл ~/.pgpass или сертификат.")});
    QVERIFY(dialog->isVisible());
    QVERIFY(!bytes_of(QString::fromStdString(cases::default_settings_file())).contains("Secret42"));
    program_.catcher().clear();

    dialog->address_field()->setText(QStringLiteral("  ") + other);
    control<QPushButton>(dialog, "OkButton")->click();
    QTRY_VERIFY(register_window->findChild<RegisterAddressDialog *>() == nullptr);
    QCOMPARE(cases::read_settings(cases::default_settings_file()).at("Журнал расчетов"), other.toStdString());
    QCOMPARE(control<QLabel>(register_window, "RegisterLabel")->text(), QStringLiteral("Журнал: ") + other);
    // The other register holds no firm yet.
    QCOMPARE(register_window->firm_model()->rowCount(), 0);
    // The case is stored there now.
    put_into_windows(program_.catcher(), firm_case());
    shell::current_case()->save(program_.dir().path(QStringLiteral("firm.csv")));
    QCOMPARE(program_.catcher().texts(), QStringList());
    QCOMPARE(
        case_register::Register(case_register::Location::of(other.toStdString())).history(romashka).size(),
        std::size_t(1));
    QCOMPARE(test_register()->history(romashka).size(), std::size_t(1));

    // Asked again, the dialog offers the address kept; KALVENTA_REGISTER
    // goes before it, and says so.
    qputenv("KALVENTA_REGISTER",
        QFile::encodeName(QString::fromStdString(case_register::default_register_file())));
    dialog = open_dialog();
    QCOMPARE(dialog->address_field()->text(), other);
    QVERIFY(control<QLabel>(dialog, "EnvironmentNote")->isVisible());
    control<QPushButton>(dialog, "CancelButton")->click();
    QTRY_VERIFY(register_window->findChild<RegisterAddressDialog *>() == nullptr);
    register_window->open_step();
    QCOMPARE(control<QLabel>(register_window, "RegisterLabel")->text(),
        QStringLiteral("Журнал: ") + QString::fromStdString(case_register::default_register_file())
            + QStringLiteral(" (из переменной окружения KALVENTA_REGISTER)"));
    QCOMPARE(cases::read_settings(cases::default_settings_file()).at("Журнал расчетов"), other.toStdString());
}

QTEST_MAIN(RegisterWindowsTest)
#include "tst_register_windows.moc"
