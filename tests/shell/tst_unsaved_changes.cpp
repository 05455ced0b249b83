#include "case_fixtures.h"
#include "controls.h"
#include "event_loop.h"
#include "file_dialog_answer.h"
#include "window_set_fixture.h"

#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/current_case.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "cases/case_file.h"
#include "firm_table/firm_table_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(cases::Case)

namespace {

// What the user does to the case before it is to give way.
using Change = std::function<void()>;

// How the case at hand gives way to something else.
enum class Road { exit, open_case, open_firm };

void type_revenue(const QString &revenue)
{
    Form20->open_step();
    control<QLineEdit>(Form20, "Edit1")->setText(revenue);
    Form20->BitBtn2Click();
    Form5->compute();
}

void type_into(QWidget *window, const char *field, const QString &text)
{
    control<QLineEdit>(window, field)->setText(text);
}

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The firm the table of firms holds, as it opens.
const QByteArray firms_table = "Фирма;ИНН;S;pz;n;w;K;y3;y4\r\n"
                               "ООО «Альфа»;7707083893;2500000;80;8;3000;200000;10000;8000\r\n";

// The texts of the buttons of a box, without their Alt letters.
QString button_text(QMessageBox *box, QMessageBox::StandardButton button)
{
    QAbstractButton *found = box->button(button);
    return found != nullptr ? found->text().remove(u'&') : QString();
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Road)

class UnsavedChangesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    void question_only_after_a_change_data();
    void question_only_after_a_change();
    void discard_goes_on_data();
    void discard_goes_on();
    void save_saves_to_the_case_file_and_ends_the_program();
    void save_asks_for_a_file_when_the_case_has_none();
    void cancelled_or_failed_save_keeps_everything();
    void question_in_russian_with_the_firms_name();

private:
    // The case at hand gives way by this road; nothing is checked here.
    void give_way(Road road);
    QString path(const QString &name) const { return dir_->filePath(name); }

    WindowSetFixture fixture_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void UnsavedChangesTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    CHECKED(fixture_.set_up());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    kit::show(Form_main);
    QVERIFY(write_bytes(path(QStringLiteral("firms.csv")), firms_table));
    cases::write_case(path(QStringLiteral("other.csv")).toStdString(), firm_case());
}

void UnsavedChangesTest::cleanup()
{
    fixture_.tear_down();
    dir_.reset();
}

void UnsavedChangesTest::give_way(Road road)
{
    switch (road) {
    case Road::exit:
        control<QAction>(Form_main, "N3")->trigger();
        break;
    case Road::open_case: {
        FileDialogAnswer answer(choose(path(QStringLiteral("other.csv"))));
        control<QAction>(Form_main, "OpenCaseItem")->trigger();
        break;
    }
    case Road::open_firm:
        firm_table_window->open_row(0);
        break;
    }
}

void UnsavedChangesTest::question_only_after_a_change_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("asked");

    const std::pair<const char *, Road> roads[] = {
        {"Выход", Road::exit}, {"opening a case", Road::open_case}, {"opening a firm", Road::open_firm}};
    for (const auto &[road_name, road] : roads) {
        const auto row = [road_name = road_name, road = road](
                             const char *change_name, Change change, bool asked) {
            QTest::addRow("%s, %s", road_name, change_name) << road << change << asked;
        };
        row(
            "untouched", [] {}, false);
        row(
            "windows only looked at",
            [] {
                Form20->open_step();
                Form3->open_step();
                firm_details_window->open_step();
                firm_details_window->CancelClick();
                paid_taxes_window->open_step();
                paid_taxes_window->OkClick();
                Form5->compute();
            },
            false);
        row(
            "the revenue typed and computed", [] { type_revenue(QStringLiteral("2000000")); }, true);
        row(
            "the revenue typed and typed back",
            [] {
                type_revenue(QStringLiteral("2000000"));
                type_revenue(QStringLiteral("1000000"));
            },
            false);
        row(
            "the details",
            [] {
                firm_details_window->open_step();
                type_into(firm_details_window, "NameEdit", QStringLiteral("ООО «Бета»"));
                type_into(firm_details_window, "InnEdit", QStringLiteral("7707083893"));
                type_into(firm_details_window, "PeriodEdit", QStringLiteral("03.2024"));
                firm_details_window->OkClick();
            },
            true);
        row(
            "a paid tax",
            [] {
                paid_taxes_window->open_step();
                type_into(paid_taxes_window, "PaidVatEdit", QStringLiteral("33 340,00"));
                paid_taxes_window->OkClick();
            },
            true);
        row(
            "a rate typed",
            [] {
                Form3->open_step();
                Form3->BitBtn3Click();
                Form3->rate_fields()[12]->setText(QStringLiteral("20"));
            },
            true);
        // A set chosen is in force at the next start too: nothing is lost.
        row(
            "a rate set chosen",
            [] {
                Form3->open_step();
                QVERIFY(Form3->choose_rate_set("2025"));
            },
            false);
    }
}

// The question comes after a change of the details, the inputs, the typed
// rates or the paid taxes, and then only; "Отмена" keeps everything as it
// is: the windows' case, the program running, no file dialog.
void UnsavedChangesTest::question_only_after_a_change()
{
    QFETCH(Road, road);
    QFETCH(Change, change);
    QFETCH(bool, asked);
    if (road == Road::open_firm) {
        firm_table_window->open_step();
        firm_table_window->open_table(path(QStringLiteral("firms.csv")));
        QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    }
    change();
    fixture_.catcher().clear();
    const cases::Case before = shell::current_case()->value();

    fixture_.catcher().answer_with(QMessageBox::Cancel);
    if (!asked) {
        // Gone its way without a question: the program ended with code 0,
        // another case opened.
        if (road == Road::exit) {
            QCOMPARE(exit_code_of_event_loop_running([this] { give_way(Road::exit); }), 0);
            QVERIFY(!Form_main->isVisible());
        } else {
            give_way(road);
            QVERIFY(shell::current_case()->value() != before);
        }
        QCOMPARE(fixture_.catcher().texts(), QStringList());
        return;
    }
    give_way(road);

    const QStringList questions = fixture_.catcher().texts();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(
        questions[0].startsWith(QStringLiteral("Сохранить изменения в расчете «")), qPrintable(questions[0]));
    QVERIFY(Form_main->isVisible());
    QCOMPARE(shell::current_case()->value(), before);
    QVERIFY(shell::current_case()->changed());
    QCOMPARE(shell::current_case()->file(), QString());
}

void UnsavedChangesTest::discard_goes_on_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("Выход") << Road::exit;
    QTest::newRow("opening a case") << Road::open_case;
    QTest::newRow("opening a firm") << Road::open_firm;
}

// "Не сохранять" goes on: the program ends with code 0, or the other case
// takes the windows, which then count as unchanged.
void UnsavedChangesTest::discard_goes_on()
{
    QFETCH(Road, road);
    if (road == Road::open_firm) {
        firm_table_window->open_step();
        firm_table_window->open_table(path(QStringLiteral("firms.csv")));
        QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    }
    type_revenue(QStringLiteral("2000000"));
    fixture_.catcher().clear();
    fixture_.catcher().answer_with(QMessageBox::Discard);

    if (road == Road::exit) {
        QCOMPARE(exit_code_of_event_loop_running([this] { give_way(Road::exit); }), 0);
        QVERIFY(!Form_main->isVisible());
    } else {
        give_way(road);
        QCOMPARE(Form20->input_texts()[0], road == Road::open_case ? std::string("1000000") : "2500000");
        QVERIFY(!shell::current_case()->changed());
    }
    QCOMPARE(fixture_.catcher().texts().size(), 1);
    if (road == Road::open_case)
        QCOMPARE(shell::current_case()->value().details, firm_case().details);
}

// "Сохранить" for a case opened from a file writes that file without a
// dialog, and the program ends.
void UnsavedChangesTest::save_saves_to_the_case_file_and_ends_the_program()
{
    const QString file = path(QStringLiteral("other.csv"));
    shell::current_case()->open(file);
    type_revenue(QStringLiteral("2000000"));
    fixture_.catcher().clear();
    fixture_.catcher().answer_with(QMessageBox::Save);

    QCOMPARE(exit_code_of_event_loop_running([this] { give_way(Road::exit); }), 0);
    QCOMPARE(fixture_.catcher().texts(),
        QStringList{QStringLiteral("Сохранить изменения в расчете «ООО «Ромашка»»?")});
    cases::Case expected = firm_case();
    expected.inputs[0] = "2000000";
    QCOMPARE(cases::read_case(file.toStdString()), expected);
}

// Without a file, "Сохранить" asks for one as "Сохранить расчет…" does;
// saved, the firm of the table opens.
void UnsavedChangesTest::save_asks_for_a_file_when_the_case_has_none()
{
    firm_table_window->open_step();
    firm_table_window->open_table(path(QStringLiteral("firms.csv")));
    QTRY_VERIFY_WITH_TIMEOUT(!firm_table_window->computing(), 60000);
    type_revenue(QStringLiteral("2000000"));
    fixture_.catcher().answer_with(QMessageBox::Save);
    const QString chosen = path(QStringLiteral("saved.csv"));
    {
        FileDialogAnswer answer(choose(chosen));
        give_way(Road::open_firm);
        QCOMPARE(answer.seen(), QStringLiteral("Сохранить расчет"));
        QCOMPARE(QFileInfo(answer.offered()).fileName(), QStringLiteral("Расчет.csv"));
    }
    cases::Case expected = design_case();
    expected.inputs[0] = "2000000";
    QCOMPARE(cases::read_case(chosen.toStdString()), expected);
    QCOMPARE(Form20->input_texts()[0], std::string("2500000"));
    QVERIFY(!shell::current_case()->changed());
}

// A save that does not happen (the dialog cancelled, or a file that cannot
// be written, which the error box reports) keeps the case and the program
// as they are.
void UnsavedChangesTest::cancelled_or_failed_save_keeps_everything()
{
    type_revenue(QStringLiteral("2000000"));
    fixture_.catcher().answer_with(QMessageBox::Save);
    {
        FileDialogAnswer answer([](QFileDialog *dialog) { dialog->reject(); });
        give_way(Road::exit);
        QVERIFY(!answer.seen().isEmpty());
    }
    QVERIFY(Form_main->isVisible());
    QVERIFY(shell::current_case()->changed());

    // The case's file lies in a folder that is gone by the time it is saved.
    const QString folder = path(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/case.csv");
    cases::write_case(file.toStdString(), design_case());
    shell::current_case()->open(file);
    type_revenue(QStringLiteral("3000000"));
    QVERIFY(QDir(folder).removeRecursively());
    fixture_.catcher().clear();
    give_way(Road::exit);
    const QStringList boxes = fixture_.catcher().texts();
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[1].startsWith(QStringLiteral("Расчет не сохранен: ") + file), qPrintable(boxes[1]));
    QVERIFY(Form_main->isVisible());
    QCOMPARE(Form20->input_texts()[0], std::string("3000000"));
    QVERIFY(shell::current_case()->changed());
}

// The box as desktop programs ask: the program's title, the firm's name
// (else "Расчет"), and Qt's own Russian buttons (the program loads Qt's
// translation) with "Не сохранять"; "Сохранить" is the default, Esc is
// "Отмена".
void UnsavedChangesTest::question_in_russian_with_the_firms_name()
{
    struct Seen {
        QString title;
        QStringList buttons;
        QString default_button;
        bool escape_cancels = false;
    } seen;
    fixture_.catcher().on_box([&seen](QMessageBox *box) {
        seen.title = box->windowTitle();
        seen.buttons = QStringList{button_text(box, QMessageBox::Save),
            button_text(box, QMessageBox::Discard), button_text(box, QMessageBox::Cancel)};
        seen.default_button =
            box->defaultButton() != nullptr ? box->defaultButton()->text().remove(u'&') : QString();
        seen.escape_cancels = box->escapeButton() == box->button(QMessageBox::Cancel);
    });
    fixture_.catcher().answer_with(QMessageBox::Cancel);

    type_revenue(QStringLiteral("2000000"));
    give_way(Road::exit);
    QCOMPARE(
        fixture_.catcher().texts(), QStringList{QStringLiteral("Сохранить изменения в расчете «Расчет»?")});
    QCOMPARE(seen.title, program_title());
    QCOMPARE(seen.buttons, (QStringList{"Сохранить", "Не сохранять", "Отмена"}));
    QCOMPARE(seen.default_button, QStringLiteral("Сохранить"));
    QVERIFY(seen.escape_cancels);

    fixture_.catcher().clear();
    firm_details_window->set_details({"  ООО   «Бета» ", "7707083893", "", "03.2024", "", "", ""});
    give_way(Road::exit);
    QCOMPARE(fixture_.catcher().texts(),
        QStringList{QStringLiteral("Сохранить изменения в расчете «ООО «Бета»»?")});
}

QTEST_MAIN(UnsavedChangesTest)
#include "tst_unsaved_changes.moc"
