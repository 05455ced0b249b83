#include "controls.h"
#include "window_set_fixture.h"

#include "calc/number_text.h"
#include "calc/tax_computation.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "cases/rate_sets.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/window_operations.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using WidgetAction = std::function<void()>;

// The output window's results, position 1 first, for the texts the input
// and rate table windows start with.
QStringList results_of_the_initial_texts()
{
    const QStringList numbers = {"1000000.00", "166700.00", "800000.00", "133360.00", "33340.00", "833300.00",
        "20832.50", "12499.50", "24000.00", "6960.00", "864.00", "1296.00", "360.00", "240.00", "2880.00",
        "1666.67", "10000.00", "333.33", "8000.00", "400.00", "740619.17", "79208.00", "27722.80", "51485.20",
        "374448.13", "37.44", "5.15"};
    QStringList texts;
    for (const QString &number : numbers)
        texts << number.rightJustified(10);
    return texts;
}

QString accessible_name(QObject *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

QStringList texts_of(const QList<QLineEdit *> &fields)
{
    QStringList texts;
    for (const QLineEdit *field : fields)
        texts << field->text();
    return texts;
}

QList<bool> read_only_states(const QList<QLineEdit *> &fields)
{
    QList<bool> states;
    for (const QLineEdit *field : fields)
        states << field->isReadOnly();
    return states;
}

QList<bool> all(bool state, qsizetype count)
{
    return QList<bool>(count, state);
}

// What a user does.
void choose_calculation()
{
    control<QAction>(Form_main, "N11")->trigger();
}

void choose_rate_table()
{
    control<QAction>(Form_main, "N6")->trigger();
}

void press(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void type_over(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void reach_output_window()
{
    choose_calculation();
    press(control<QPushButton>(Form20, "BitBtn2"));
}

void view()
{
    press(control<QPushButton>(Form5, "BitBtn4"));
}

void set_rate(QLineEdit *field, const QString &text)
{
    choose_rate_table();
    press(control<QPushButton>(Form3, "BitBtn3"));
    type_over(field, text);
    press(control<QPushButton>(Form3, "BitBtn1"));
}

// Shows a window the way a user reaches it.
void open_window(const QString &name)
{
    if (name == QLatin1String("Form20"))
        choose_calculation();
    else if (name == QLatin1String("Form3"))
        choose_rate_table();
    else
        reach_output_window();
}

} // namespace

class CalcWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    // The calculation.
    void full_road_gives_the_results_of_the_initial_texts();
    void edited_rate_is_used_by_the_next_view_and_survives_reopening();
    void rate_fields_are_read_only_until_edit_and_again_after_reopening();
    void view_uses_the_inputs_as_they_stand();
    void zero_revenue_stops_before_position_26_data();
    void zero_revenue_stops_before_position_26();
    void invalid_text_writes_nothing_and_reports_the_field_data();
    void invalid_text_writes_nothing_and_reports_the_field();
    void stopped_or_refused_run_leaves_no_earlier_result_data();
    void stopped_or_refused_run_leaves_no_earlier_result();
    void closing_a_window_keeps_its_texts_data();
    void closing_a_window_keeps_its_texts();
    void whole_calculation_from_the_keyboard();
    void long_result_shows_its_start();
    void alt_pe_in_the_output_window_runs_the_view();
    void enter_presses_the_focused_button();
    void input_window_opens_with_the_revenue_selected_data();
    void input_window_opens_with_the_revenue_selected();
    void apply_leaves_the_focus_on_view();
    void read_only_rates_look_read_only();
    void typing_into_a_read_only_rate_tells_how_to_unlock_data();
    void typing_into_a_read_only_rate_tells_how_to_unlock();

    // Rate sets.
    void chosen_rate_set_fills_the_rates_data();
    void chosen_rate_set_fills_the_rates();
    void rate_set_in_force_at_the_next_start();
    void own_rate_set_saved_replaced_when_asked_and_removed();
    void damaged_rate_sets_file_leaves_the_built_in_sets();
    void vat_line_says_what_the_first_rate_is_data();
    void vat_line_says_what_the_first_rate_is();

    // The designs.
    void labels_data();
    void labels();
    void fields_data();
    void fields();
    void buttons_data();
    void buttons();
    void panels_data();
    void panels();
    void output_button_bar_caption_lies_behind_the_buttons();
    void focus_order_data();
    void focus_order();

private:
    static void label_columns();
    static void label_row(const char *window, const char *name, QPoint position, int width, const char *text);
    static void field_columns();
    static void field_row(const char *window, const char *name, QRect geometry, const char *text,
        bool read_only, const char *accessible);

    WindowSetFixture program_;
};

void CalcWindowsTest::init()
{
    CHECKED(program_.set_up());
    kit::show(Form_main);
}

void CalcWindowsTest::cleanup()
{
    program_.tear_down();
}

namespace {

const QStringList rates_2025{"16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2.2", "0", "25"};

void choose_rate_set(const QString &name)
{
    auto *choice = control<QComboBox>(Form3, "RateSetChoice");
    const int index = choice->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    choice->setCurrentIndex(index);
    emit choice->activated(index);
}

// Answers the next "Сохранить как набор" with a name.
void name_the_set(const QString &name)
{
    QTimer::singleShot(0, [name] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        dialog->setTextValue(name);
        dialog->accept();
    });
}

} // namespace

// Choosing a set is the deliberate act: it fills the rates also while they
// are read-only, and the next view computes with them.
void CalcWindowsTest::chosen_rate_set_fills_the_rates_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("read-only") << false;
    QTest::newRow("editing") << true;
}

void CalcWindowsTest::chosen_rate_set_fills_the_rates()
{
    QFETCH(bool, editing);
    choose_rate_table();
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->currentText(), QStringLiteral("Исходные ставки"));
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->accessibleName(), QStringLiteral("Набор ставок"));
    if (editing)
        press(control<QPushButton>(Form3, "BitBtn3"));
    CHECKED(choose_rate_set(QStringLiteral("2025")));
    QCOMPARE(texts_of(Form3->rate_fields()), rates_2025);
    for (const QLineEdit *field : Form3->rate_fields())
        QCOMPARE(field->isReadOnly(), !editing);
    QCOMPARE(Form3->rate_set_name(), std::string("2025"));

    reach_output_window();
    view();
    // The design firm under the 2025 rates, as kalventa-batch --rate-set 2025 gives it.
    QCOMPARE(Form5->result_fields()[25]->text(), QStringLiteral("     33.96"));
    QCOMPARE(Form5->result_fields()[21]->text(), QStringLiteral(" 115426.67"));

    // A rate typed over makes them the window's own rates.
    set_rate(Form3->rate_fields()[12], QStringLiteral("20"));
    QCOMPARE(Form3->rate_set_name(), std::string());
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->currentText(), QStringLiteral("ставки окна"));
}

void CalcWindowsTest::rate_set_in_force_at_the_next_start()
{
    choose_rate_table();
    CHECKED(choose_rate_set(QStringLiteral("2025")));
    CHECKED(program_.recreate());
    QCOMPARE(texts_of(Form3->rate_fields()), rates_2025);
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->currentText(), QStringLiteral("2025"));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void CalcWindowsTest::own_rate_set_saved_replaced_when_asked_and_removed()
{
    set_rate(Form3->rate_fields()[12], QStringLiteral("20"));
    choose_rate_table();
    name_the_set(QStringLiteral("Мой 2024"));
    press(control<QPushButton>(Form3, "SaveSetButton"));
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->currentText(), QStringLiteral("Мой 2024"));
    QVERIFY(control<QPushButton>(Form3, "RemoveSetButton")->isEnabled());
    QVERIFY(program_.catcher().boxes().isEmpty());

    // Saved again under the same name with other rates: asked first; "No"
    // keeps the set as it was.
    set_rate(Form3->rate_fields()[12], QStringLiteral("15"));
    name_the_set(QStringLiteral("Мой 2024"));
    program_.catcher().answer_with(QMessageBox::No);
    press(control<QPushButton>(Form3, "SaveSetButton"));
    QCOMPARE(program_.catcher().texts(),
        QStringList{QStringLiteral("Набор «Мой 2024» уже есть. Заменить его ставки ставками окна?")});
    QCOMPARE(Form3->rate_sets().find("Мой 2024")->rates[12], std::string("20"));
    name_the_set(QStringLiteral("Мой 2024"));
    program_.catcher().answer_with(QMessageBox::Yes);
    press(control<QPushButton>(Form3, "SaveSetButton"));
    QCOMPARE(Form3->rate_sets().find("Мой 2024")->rates[12], std::string("15"));
    QCOMPARE(cases::RateSets(cases::default_rate_sets_file()).find("Мой 2024")->rates[12], std::string("15"));

    // Removed: the rates stay in the window, as its own.
    press(control<QPushButton>(Form3, "RemoveSetButton"));
    QVERIFY(Form3->rate_sets().find("Мой 2024") == nullptr);
    QVERIFY(cases::RateSets(cases::default_rate_sets_file()).find("Мой 2024") == nullptr);
    QCOMPARE(Form3->rate_fields()[12]->text(), QStringLiteral("15"));
    QCOMPARE(control<QComboBox>(Form3, "RateSetChoice")->currentText(), QStringLiteral("ставки окна"));

    // A built-in name is refused.
    name_the_set(QStringLiteral("2025"));
    program_.catcher().clear();
    press(control<QPushButton>(Form3, "SaveSetButton"));
    QCOMPARE(program_.catcher().texts().size(), 1);
    QVERIFY(program_.catcher().texts()[0].startsWith(
        QStringLiteral("Набор ставок не сохранен: набор «2025» встроен")));
}

void CalcWindowsTest::damaged_rate_sets_file_leaves_the_built_in_sets()
{
    const QString path = QString::fromStdString(cases::default_rate_sets_file());
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Набор ставок;ст.1\r\nА;1\r\n");
    file.close();
    choose_rate_table();
    QTRY_COMPARE(program_.catcher().texts().size(), 1);
    QCOMPARE(program_.catcher().texts()[0],
        QStringLiteral("Наборы ставок не прочитаны: %1, строка 1: в заголовке нет столбца «ст.2». Доступны "
                       "встроенные наборы.")
            .arg(path));
    CHECKED(choose_rate_set(QStringLiteral("2025")));
    QCOMPARE(texts_of(Form3->rate_fields()), rates_2025);
}

void CalcWindowsTest::vat_line_says_what_the_first_rate_is_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("line");
    const QString share =
        QStringLiteral("Ст. 1 — доля НДС в выручке с НДС: 20 % → 16.67 (20/120), 22 % → 18.03, 10 % → 9.09.");
    const QString statutory =
        QStringLiteral("Ст. 1 = %1 — это сама ставка НДС, а ст. 1 — доля НДС в выручке с НДС: "
                       "вероятно, имелось в виду %2 (%1/%3).");
    QTest::newRow("the design share") << "16.67" << share;
    QTest::newRow("20 %") << "20" << statutory.arg("20", "16.67", "120");
    QTest::newRow("20 % written otherwise") << "20.00" << statutory.arg("20", "16.67", "120");
    QTest::newRow("22 %") << "22" << statutory.arg("22", "18.03", "122");
    QTest::newRow("18 %") << "18" << statutory.arg("18", "15.25", "118");
    QTest::newRow("10 %") << "10" << statutory.arg("10", "9.09", "110");
    QTest::newRow("no statutory rate") << "21" << share;
    QTest::newRow("no number") << "20a" << share;
}

// Nothing is blocked or changed: the line says what was probably meant.
void CalcWindowsTest::vat_line_says_what_the_first_rate_is()
{
    QFETCH(QString, rate);
    QFETCH(QString, line);
    set_rate(Form3->rate_fields()[0], rate);
    choose_rate_table();
    auto *note = control<QLabel>(Form3, "VatNote");
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), line);
    QVERIFY2(note->fontMetrics().horizontalAdvance(note->text()) <= note->width(), "the line is cut off");
    QCOMPARE(Form3->rate_fields()[0]->text(), rate);
}

void CalcWindowsTest::full_road_gives_the_results_of_the_initial_texts()
{
    choose_calculation();
    QVERIFY(Form20->isVisible());
    press(control<QPushButton>(Form20, "BitBtn2"));
    QVERIFY(!Form20->isVisible());
    QVERIFY(Form5->isVisible());
    QCOMPARE(texts_of(Form5->result_fields()), QStringList(27, QString()));

    QObject recorder;
    QList<int> written;
    const QList<QLineEdit *> fields = Form5->result_fields();
    for (int i = 0; i < fields.size(); ++i)
        connect(fields[i], &QLineEdit::textChanged, &recorder, [&written, i] { written << i + 1; });
    view();

    QCOMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());
    QList<int> in_position_order;
    for (int position = 1; position <= 27; ++position)
        in_position_order << position;
    QCOMPARE(written, in_position_order);
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));

    // Windows are modeless: the rate table opens beside the output window.
    choose_rate_table();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form5->isVisible());
}

void CalcWindowsTest::edited_rate_is_used_by_the_next_view_and_survives_reopening()
{
    set_rate(control<QLineEdit>(Form3, "Edit1"), QStringLiteral("0"));
    QVERIFY(!Form3->isVisible());

    reach_output_window();
    view();
    QCOMPARE(control<QLineEdit>(Form5, "Edit2")->text(), QStringLiteral("      0.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit4")->text(), QStringLiteral("      0.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit5")->text(), QStringLiteral("      0.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit6")->text(), QStringLiteral("1000000.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit7")->text(), QStringLiteral("  25000.00"));

    choose_rate_table();
    QCOMPARE(control<QLineEdit>(Form3, "Edit1")->text(), QStringLiteral("0"));
    QCOMPARE(read_only_states(Form3->rate_fields()), all(true, 13));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void CalcWindowsTest::rate_fields_are_read_only_until_edit_and_again_after_reopening()
{
    choose_rate_table();
    QVERIFY(Form3->isVisible());
    QCOMPARE(read_only_states(Form3->rate_fields()), all(true, 13));
    QTest::keyClicks(control<QLineEdit>(Form3, "Edit13"), QStringLiteral("9"));
    QCOMPARE(control<QLineEdit>(Form3, "Edit13")->text(), QStringLiteral("35"));

    press(control<QPushButton>(Form3, "BitBtn3"));
    QCOMPARE(read_only_states(Form3->rate_fields()), all(false, 13));
    QTest::keyClicks(control<QLineEdit>(Form3, "Edit13"), QStringLiteral("9"));
    QCOMPARE(control<QLineEdit>(Form3, "Edit13")->text(), QStringLiteral("359"));

    // Hidden, the fields keep their mode; the next opening returns to viewing.
    Form3->close();
    QVERIFY(!Form3->isVisible());
    QCOMPARE(read_only_states(Form3->rate_fields()), all(false, 13));
    choose_rate_table();
    QCOMPARE(read_only_states(Form3->rate_fields()), all(true, 13));
    QCOMPARE(control<QLineEdit>(Form3, "Edit13")->text(), QStringLiteral("359"));

    // Also while the window is open in the editing state.
    press(control<QPushButton>(Form3, "BitBtn3"));
    choose_rate_table();
    QVERIFY(Form3->isVisible());
    QCOMPARE(read_only_states(Form3->rate_fields()), all(true, 13));
}

void CalcWindowsTest::view_uses_the_inputs_as_they_stand()
{
    reach_output_window();
    view();
    press(control<QPushButton>(Form5, "BitBtn2"));
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form20->isVisible());

    type_over(control<QLineEdit>(Form20, "Edit1"), QStringLiteral("2000000"));
    press(control<QPushButton>(Form20, "BitBtn2"));
    QCOMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());

    view();
    QCOMPARE(control<QLineEdit>(Form5, "Edit1")->text(), QStringLiteral("2000000.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit2")->text(), QStringLiteral(" 333400.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit3")->text(), QStringLiteral("1600000.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit5")->text(), QStringLiteral("  66680.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit9")->text(), QStringLiteral("  24000.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit21")->text(), QStringLiteral("1428091.67"));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void CalcWindowsTest::zero_revenue_stops_before_position_26_data()
{
    QTest::addColumn<bool>("viewed_before");
    QTest::newRow("after a view") << true;
    QTest::newRow("first view") << false;
}

// The box says why: its first line is the arithmetic message, its second
// names the revenue. The tax burden and the profitability of the earlier
// firm are gone from the window.
void CalcWindowsTest::zero_revenue_stops_before_position_26()
{
    QFETCH(bool, viewed_before);

    reach_output_window();
    if (viewed_before)
        view();
    type_over(control<QLineEdit>(Form20, "Edit1"), QStringLiteral("0"));
    view();

    QCOMPARE(program_.catcher().texts(), QStringList({"Floating point division by zero."}));
    QCOMPARE(program_.catcher().boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(program_.catcher().boxes().first().second_line,
        QStringLiteral("Выручка равна нулю, а налоговое бремя и рентабельность — доли выручки, поэтому их не "
                       "вычислить. Введите в поле \"Выручка\" окна \"Входные данные\" сумму больше нуля."));
    QCOMPARE(control<QLineEdit>(Form5, "Edit1")->text(), QStringLiteral("      0.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit22")->text(), QStringLiteral(" -54120.00"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit25")->text(), QStringLiteral("  -5608.67"));
    QCOMPARE(control<QLineEdit>(Form5, "Edit26")->text(), QString());
    QCOMPARE(control<QLineEdit>(Form5, "Edit27")->text(), QString());
}

void CalcWindowsTest::invalid_text_writes_nothing_and_reports_the_field_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("comma in revenue")
        << "Form20"
        << "Edit1"
        << "12,5"
        << "Поле \"Выручка\" содержит неверное число \"12,5\": ошибка в символе 3. "
           "Десятичный разделитель — точка, а не запятая.";
    QTest::newRow("space after direct costs")
        << "Form20"
        << "Edit2"
        << "80 "
        << "Поле \"% прямых затрат\" содержит неверное число \"80 \": ошибка в символе 3.";
    QTest::newRow("emptied advertising") << "Form20"
                                         << "Edit7"
                                         << ""
                                         << "Поле \"Реклама\" не заполнено.";
    QTest::newRow("space after VAT rate")
        << "Form3"
        << "Edit1"
        << "16.67 "
        << "Поле \"НДС (ст. 1)\" содержит неверное число \"16.67 \": ошибка в символе 6.";
    QTest::newRow("letters as profit tax rate")
        << "Form3"
        << "Edit13"
        << "abc"
        << "Поле \"Налог на прибыль (ст. 13)\" содержит неверное число \"abc\": ошибка в символе 1.";
}

void CalcWindowsTest::invalid_text_writes_nothing_and_reports_the_field()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    reach_output_window();
    view();
    auto *edit = control_of<QLineEdit>(window, field);
    QVERIFY(edit != nullptr);
    if (window == QLatin1String("Form3"))
        set_rate(edit, text);
    else
        type_over(edit, text);
    QCOMPARE(edit->text(), text);

    view();
    QCOMPARE(program_.catcher().texts(), QStringList({message}));
    // A refusal writes nothing, and nothing of the earlier run stays.
    QCOMPARE(texts_of(Form5->result_fields()), QStringList(27, QString()));
    // After the box the window of the field is in front, the field focused
    // and its text selected, ready to be typed over.
    QWidget *holder = edit->window();
    QVERIFY(holder->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), holder);
    QCOMPARE(holder->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), text);
}

void CalcWindowsTest::stopped_or_refused_run_leaves_no_earlier_result_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("message");

    QTest::newRow("revenue 0, stopped at the tax burden") << "Edit1"
                                                          << "0" << 25 << "Floating point division by zero.";
    QTest::newRow("direct costs beyond doubles, stopped at position 3")
        << "Edit2"
        << "1e305" << 2 << "Floating point overflow.";
    QTest::newRow("wage fund beyond doubles, stopped at position 9")
        << "Edit4"
        << "1e308" << 8 << "Floating point overflow.";
    QTest::newRow("revenue text beyond doubles") << "Edit1"
                                                 << "1e400" << 0 << "Floating point overflow.";
    QTest::newRow("emptied revenue, refused") << "Edit1"
                                              << "" << 0 << "Поле \"Выручка\" не заполнено.";
    QTest::newRow("comma in the overhead, refused")
        << "Edit6"
        << "10000,5" << 0
        << "Поле \"Хозяйственные расходы\" содержит неверное число \"10000,5\": ошибка в символе 6. "
           "Десятичный разделитель — точка, а не запятая.";
}

// After a full run, a run that stops or is refused: the positions it wrote
// show their new texts, every other field is empty. Nothing on screen
// belongs to the earlier firm.
void CalcWindowsTest::stopped_or_refused_run_leaves_no_earlier_result()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, written);
    QFETCH(QString, message);

    reach_output_window();
    view();
    QCOMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());
    type_over(control_of<QLineEdit>(QStringLiteral("Form20"), field), text);
    view();

    QCOMPARE(program_.catcher().texts(), QStringList({message}));
    // The written positions show what the computation delivered for the
    // texts as they stand; every other field is empty.
    QStringList expected;
    try {
        calc::compute(Form20->input_texts(), Form3->rate_texts(), [&expected](std::size_t, double value) {
            expected << QString::fromStdString(calc::format_number(value));
        });
    } catch (const std::exception &) {
    }
    QCOMPARE(expected.size(), qsizetype(written));
    QCOMPARE(texts_of(Form5->result_fields()), expected + QStringList(27 - written, QString()));
}

// A result longer than its field is shown from its first character, not
// scrolled to its end.
void CalcWindowsTest::long_result_shows_its_start()
{
    choose_calculation();
    type_over(control<QLineEdit>(Form20, "Edit1"), QStringLiteral("987654321012345678901"));
    press(control<QPushButton>(Form20, "BitBtn2"));
    view();
    auto *first = control<QLineEdit>(Form5, "Edit1");
    QVERIFY(first->fontMetrics().horizontalAdvance(first->text()) > first->width());
    // The field shows its text from the cursor's place: the first character.
    QCOMPARE(first->cursorPosition(), 0);
}

// "&Просмотр" and "&Повторить ввод входных данных" both underline П: Alt+П
// computes, and nothing else happens.
void CalcWindowsTest::alt_pe_in_the_output_window_runs_the_view()
{
    reach_output_window();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    const QChar pe(0x041F); // П
    QTest::sendKeyEvent(QTest::Click, Form5, Qt::Key(pe.unicode()), QString(pe), Qt::AltModifier);
    QTRY_COMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());
    QVERIFY(Form5->isVisible());
    QVERIFY(!Form20->isVisible());
}

// Enter presses a focused button as Space does.
void CalcWindowsTest::enter_presses_the_focused_button()
{
    reach_output_window();
    auto *view_button = control<QPushButton>(Form5, "BitBtn4");
    view_button->setFocus();
    QTest::keyClick(view_button, Qt::Key_Return);
    QTRY_COMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());
    auto *close_button = control<QPushButton>(Form5, "BitBtn1");
    close_button->setFocus();
    QTest::keyClick(close_button, Qt::Key_Enter);
    QTRY_VERIFY(!Form5->isVisible());
}

void CalcWindowsTest::closing_a_window_keeps_its_texts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("by_frame_box");
    QTest::newRow("input, Закрыть") << "Form20" << false;
    QTest::newRow("input, frame box") << "Form20" << true;
    QTest::newRow("rate table, Закрыть") << "Form3" << false;
    QTest::newRow("rate table, frame box") << "Form3" << true;
    QTest::newRow("output, Закрыть") << "Form5" << false;
    QTest::newRow("output, frame box") << "Form5" << true;
}

void CalcWindowsTest::closing_a_window_keeps_its_texts()
{
    QFETCH(QString, window);
    QFETCH(bool, by_frame_box);

    QLineEdit *field = nullptr;
    QString text;
    if (window == QLatin1String("Form20")) {
        choose_calculation();
        field = control<QLineEdit>(Form20, "Edit3");
        text = QStringLiteral("12");
        type_over(field, text);
    } else if (window == QLatin1String("Form3")) {
        choose_rate_table();
        press(control<QPushButton>(Form3, "BitBtn3"));
        field = control<QLineEdit>(Form3, "Edit5");
        text = QStringLiteral("4.2");
        type_over(field, text);
    } else {
        reach_output_window();
        view();
        field = control<QLineEdit>(Form5, "Edit27");
        text = QStringLiteral("      5.15");
    }

    QWidget *shown = window_named(window);
    if (by_frame_box)
        shown->close();
    else
        press(shown->findChild<QPushButton *>(QStringLiteral("BitBtn1")));
    QVERIFY(!shown->isVisible());

    open_window(window);
    QVERIFY(shown->isVisible());
    QCOMPARE(field->text(), text);
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void CalcWindowsTest::whole_calculation_from_the_keyboard()
{
    // Alt with a Cyrillic letter, as the keyboard sends it: the upper-case
    // key code with the lower-case text.
    const auto alt = [](QWidget *window, char16_t letter) {
        const QChar key(letter);
        QTest::sendKeyEvent(
            QTest::Click, window, Qt::Key(key.unicode()), QString(key.toLower()), Qt::AltModifier);
    };

    choose_rate_table();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    alt(Form3, u'Р'); // &Редактировать
    QTRY_COMPARE(read_only_states(Form3->rate_fields()), all(false, 13));
    alt(Form3, u'З'); // &Закрыть
    QTRY_VERIFY(!Form3->isVisible());

    choose_calculation();
    QVERIFY(QTest::qWaitForWindowActive(Form20));
    alt(Form20, u'П'); // &Применить
    QTRY_VERIFY(Form5->isVisible());
    QVERIFY(!Form20->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(Form5));

    // "&Применить" leaves the focus on "&Просмотр": Enter computes.
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(Form5, "BitBtn4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());

    alt(Form5, u'З'); // &Закрыть
    QTRY_VERIFY(!Form5->isVisible());
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void CalcWindowsTest::input_window_opens_with_the_revenue_selected_data()
{
    QTest::addColumn<WidgetAction>("open");
    QTest::newRow("Расчет") << WidgetAction([] { choose_calculation(); });
    QTest::newRow("Расчет while open, another field focused") << WidgetAction([] {
        choose_calculation();
        control<QLineEdit>(Form20, "Edit4")->setFocus();
        choose_calculation();
    });
    QTest::newRow("Расчет after the window was closed there") << WidgetAction([] {
        choose_calculation();
        control<QPushButton>(Form20, "BitBtn1")->setFocus();
        press(control<QPushButton>(Form20, "BitBtn1"));
        choose_calculation();
    });
    QTest::newRow("Повторить ввод входных данных") << WidgetAction([] {
        reach_output_window();
        auto *again = control<QPushButton>(Form5, "BitBtn2");
        again->setFocus();
        QTest::keyClick(again, Qt::Key_Return);
    });
}

// Whenever the input window is shown, the focus is in "Выручка" with its
// text selected: typed digits replace it, and Tab leads on to the next field.
void CalcWindowsTest::input_window_opens_with_the_revenue_selected()
{
    QFETCH(WidgetAction, open);

    open();
    QVERIFY(QTest::qWaitForWindowActive(Form20));
    auto *revenue = control<QLineEdit>(Form20, "Edit1");
    QCOMPARE(QApplication::focusWidget(), revenue);
    QCOMPARE(revenue->selectedText(), QStringLiteral("1000000"));

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2500000"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("75"));
    QCOMPARE(revenue->text(), QStringLiteral("2500000"));
    QCOMPARE(control<QLineEdit>(Form20, "Edit2")->text(), QStringLiteral("75"));
}

// "&Применить" shows the output window with the focus on "&Просмотр", also
// when the window was left from "&Повторить ввод входных данных": Enter
// computes instead of going round between the two windows.
void CalcWindowsTest::apply_leaves_the_focus_on_view()
{
    const auto apply_by_enter = [] {
        QVERIFY(QTest::qWaitForWindowActive(Form20));
        auto *apply = control<QPushButton>(Form20, "BitBtn2");
        apply->setFocus();
        QTest::keyClick(apply, Qt::Key_Return);
        QVERIFY(QTest::qWaitForWindowActive(Form5));
    };

    choose_calculation();
    apply_by_enter();
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(Form5, "BitBtn4"));

    auto *again = control<QPushButton>(Form5, "BitBtn2");
    again->setFocus();
    QTest::keyClick(again, Qt::Key_Return);
    QVERIFY(!Form5->isVisible());
    apply_by_enter();
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(Form5, "BitBtn4"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(texts_of(Form5->result_fields()), results_of_the_initial_texts());
}

// Read-only rates are filled with the face colour, as the output window's
// results are; unlocked, they are white like the input window's fields.
void CalcWindowsTest::read_only_rates_look_read_only()
{
    const auto fill_of = [](QLineEdit *field) {
        const QImage picture = field->grab().toImage();
        return picture.pixelColor(picture.width() - 6, picture.height() / 2);
    };
    choose_rate_table();
    auto *rate = control<QLineEdit>(Form3, "Edit13");
    QCOMPARE(fill_of(rate), design::button_face());
    QCOMPARE(fill_of(control<QLineEdit>(Form5, "Edit27")), design::button_face());

    press(control<QPushButton>(Form3, "BitBtn3"));
    QCOMPARE(fill_of(rate), fill_of(control<QLineEdit>(Form20, "Edit1")));
    QVERIFY(fill_of(rate) != design::button_face());

    choose_rate_table();
    QCOMPARE(fill_of(rate), design::button_face());
}

void CalcWindowsTest::typing_into_a_read_only_rate_tells_how_to_unlock_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("tells");

    QTest::newRow("a digit") << int(Qt::Key_9) << "9" << int(Qt::NoModifier) << true;
    QTest::newRow("a point") << int(Qt::Key_Period) << "." << int(Qt::NoModifier) << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "" << int(Qt::NoModifier) << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "" << int(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << "" << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+C copies") << int(Qt::Key_C) << "" << int(Qt::ControlModifier) << false;
    QTest::newRow("an arrow moves") << int(Qt::Key_Left) << "" << int(Qt::NoModifier) << false;
    QTest::newRow("Tab moves on") << int(Qt::Key_Tab) << "" << int(Qt::NoModifier) << false;
}

// Typing into a read-only rate says once, on the free row under the rates,
// that "&Редактировать" unlocks them; the designed controls stay where they
// are. The line goes when the rates are unlocked or the window opened again.
void CalcWindowsTest::typing_into_a_read_only_rate_tells_how_to_unlock()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(bool, tells);

    choose_rate_table();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    auto *hint = control<QLabel>(Form3, "ReadOnlyHint");
    QVERIFY(!hint->isVisible());
    auto *rate = control<QLineEdit>(Form3, "Edit6");
    rate->setFocus();
    QTest::sendKeyEvent(QTest::Click, rate, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rate->text(), QStringLiteral("5.4"));
    QCOMPARE(hint->isVisible(), tells);
    if (!tells)
        return;

    QCOMPARE(hint->text(),
        QStringLiteral("Ставки только для просмотра. Чтобы их изменить, нажмите "
                       "\"Редактировать\"."));
    QVERIFY2(hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->width(), "the line is cut off");
    // The line about ст.1 gives the hint its row while the hint shows.
    for (QWidget *other : Form3->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (other != hint && other->isVisible())
            QVERIFY2(!other->geometry().intersects(hint->geometry()), qPrintable(other->objectName()));

    // Said once: more typing changes nothing.
    QTest::keyClicks(rate, QStringLiteral("12"));
    QVERIFY(hint->isVisible());
    QCOMPARE(Form3->findChildren<QLabel *>(QStringLiteral("ReadOnlyHint")).size(), 1);

    press(control<QPushButton>(Form3, "BitBtn3"));
    QVERIFY(!hint->isVisible());
    QTest::keyClicks(rate, QStringLiteral("1"));
    QCOMPARE(rate->text(), QStringLiteral("5.41"));
    QVERIFY(!hint->isVisible());

    QTest::keyClicks(rate, QStringLiteral("x"));
    choose_rate_table();
    QVERIFY(!hint->isVisible());
}

// ----------------------------------------------------------------- designs

void CalcWindowsTest::label_columns()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
}

void CalcWindowsTest::label_row(
    const char *window, const char *name, QPoint position, int width, const char *text)
{
    QTest::addRow("%s.%s", window, name) << QString::fromLatin1(window) << QString::fromLatin1(name)
                                         << position << width << QString::fromUtf8(text);
}

void CalcWindowsTest::field_columns()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QString>("accessible");
}

void CalcWindowsTest::field_row(const char *window, const char *name, QRect geometry, const char *text,
    bool read_only, const char *accessible)
{
    QTest::addRow("%s.%s", window, name)
        << QString::fromLatin1(window) << QString::fromLatin1(name) << geometry << QString::fromUtf8(text)
        << read_only << QString::fromUtf8(accessible);
}

void CalcWindowsTest::labels_data()
{
    label_columns();
    label_row("Form20", "Label2", {91, 0}, 43, "Выручка");
    label_row("Form20", "Label5", {72, 39}, 87, "% прямых затрат");
    label_row("Form20", "Label4", {52, 85}, 134, "Численность сотрудников");
    label_row("Form20", "Label6", {85, 124}, 69, "Средняя з/пл");
    label_row("Form20", "Label7", {13, 163}, 190, "Среднегодовая соимость имущества");
    label_row("Form20", "Label8", {52, 202}, 126, "Хозяйственные расходы");
    label_row("Form20", "Label9", {91, 241}, 45, "Реклама");
    label_row("Form3", "Label15", {8, 16}, 0, "НДС (ст. 1)");
    label_row("Form3", "Label1", {8, 48}, 0, "Налог на пользователей автодорог (ст. 2)");
    label_row("Form3", "Label2", {8, 80}, 0, "Налог в жил. фонд (ст. 3)");
    label_row("Form3", "Label3", {8, 112}, 0, "Налог в пенсионный фонд (ст. 4)");
    label_row("Form3", "Label4", {8, 144}, 0, "Налог в Ф.О.М.С. (ст. 5)");
    label_row("Form3", "Label14", {8, 184}, 0, "Налог в ФСС (ст. 6)");
    label_row("Form3", "Label5", {368, 16}, 0, "Налог в Ф.З. (ст.7)");
    label_row("Form3", "Label6", {368, 32}, 0, "Взнос на нужды");
    label_row("Form3", "Label7", {368, 48}, 0, "образовательных ");
    label_row("Form3", "Label13", {368, 64}, 0, "учереждений (ст. 8)");
    label_row("Form3", "Label8", {368, 96}, 0, "Подоходный налог (ст. 9)");
    label_row("Form3", "Label9", {368, 128}, 0, "Износ (ст. 10)");
    label_row("Form3", "Label10", {368, 160}, 0, "Налог на имущество (ст. 11)");
    label_row("Form3", "Label11", {368, 200}, 0, "Налог на рекламу (ст. 12)");
    label_row("Form3", "Label12", {368, 240}, 0, "Налог на прибыль (ст. 13)");
    label_row("Form5", "Label1", {0, 8}, 0, "1. Выручка (S)");
    label_row("Form5", "Label9", {0, 40}, 0, "    НДСп  ");
    label_row("Form5", "Label46", {8, 56}, 0, "(x1=S*ст.1)");
    label_row("Form5", "Label2", {0, 80}, 0, "2. Прямые");
    label_row("Form5", "Label10", {8, 96}, 0, " затраты  (p_z=");
    label_row("Form5", "Label47", {8, 112}, 0, "=S* % прямых затр)");
    label_row("Form5", "Label3", {0, 136}, 0, "    НДСу ");
    label_row("Form5", "Label48", {8, 152}, 0, " (x2=p_z*ст.1)");
    label_row("Form5", "Label4", {0, 176}, 0, "3 .НДСбюд. (x1-x2)");
    label_row("Form5", "Label5", {0, 208}, 0, "4. Выручка");
    label_row("Form5", "Label8", {8, 224}, 0, " без НДС");
    label_row("Form5", "Label49", {8, 240}, 0, " (y=S-x1)");
    label_row("Form5", "Label6", {0, 264}, 0, "5. Налог на ");
    label_row("Form5", "Label11", {8, 280}, 0, " пользователей");
    label_row("Form5", "Label12", {8, 296}, 0, " автодорог");
    label_row("Form5", "Label50", {8, 312}, 0, " (x3=y*ст.2)");
    label_row("Form5", "Label13", {0, 336}, 0, "    Налог на ");
    label_row("Form5", "Label14", {8, 352}, 0, " жил.фонд");
    label_row("Form5", "Label52", {8, 368}, 0, " (x4=у*ст.3)");
    label_row("Form5", "Label15", {0, 392}, 0, "6. ФОТ (f)=Числен-ть");
    label_row("Form5", "Label51", {8, 408}, 0, " сотр.*ср.з/пл");
    label_row("Form5", "Label16", {240, 8}, 0, "7. Отчисления в");
    label_row("Form5", "Label17", {248, 24}, 0, "  ПФ (x5=f*ст.4)");
    label_row("Form5", "Label18", {240, 48}, 0, "     ФОМС (x6=f*ст.5)");
    label_row("Form5", "Label19", {240, 72}, 0, "     ФСС (x7=f*ст.6)");
    label_row("Form5", "Label20", {240, 104}, 0, "     ФЗ (x8=f* ст.7)");
    label_row("Form5", "Label21", {240, 128}, 0, "    Взнос на нужды ");
    label_row("Form5", "Label22", {240, 144}, 0, "    образ. учрежд. ");
    label_row("Form5", "Label53", {248, 160}, 0, " (х9=f*ст.8)");
    label_row("Form5", "Label23", {240, 184}, 0, "    Подоходный");
    label_row("Form5", "Label32", {248, 200}, 0, "  налог (x13=f*ст.9)");
    label_row("Form5", "Label24", {240, 224}, 0, "8. Износ (y2=");
    label_row("Form5", "Label54", {248, 240}, 0, " =среднегод ст-ть");
    label_row("Form5", "Label55", {248, 256}, 0, " им-ва*ст.10)");
    label_row("Form5", "Label25", {240, 280}, 0, "9. Хозяйственные");
    label_row("Form5", "Label26", {248, 296}, 0, " расходы (y3)");
    label_row("Form5", "Label27", {240, 320}, 0, "10. Налог на");
    label_row("Form5", "Label28", {248, 336}, 0, "   имущество (x10=");
    label_row("Form5", "Label56", {256, 352}, 0, "=среднегодовая");
    label_row("Form5", "Label64", {256, 368}, 0, " стоимость");
    label_row("Form5", "Label57", {248, 384}, 0, "   имущества*ст.11)");
    label_row("Form5", "Label29", {240, 408}, 0, "11. Реклама (y4)");
    label_row("Form5", "Label30", {480, 8}, 0, "12. Налог на ");
    label_row("Form5", "Label31", {496, 24}, 0, " рекламу (x11=");
    label_row("Form5", "Label58", {496, 40}, 0, "=реклама*ст.12)");
    label_row("Form5", "Label33", {480, 64}, 0, "13. Себестоимость");
    label_row("Form5", "Label7", {496, 80}, 0, " (z=p-z-x2+f+x5+");
    label_row("Form5", "Label59", {496, 96}, 0, " +x6+x7+x8+y2+");
    label_row("Form5", "Label60", {496, 112}, 0, " +y3+y4+x3)");
    label_row("Form5", "Label35", {480, 136}, 0, "14. Финансовый");
    label_row("Form5", "Label42", {496, 152}, 0, " результат (V=");
    label_row("Form5", "Label61", {496, 168}, 0, "=y-z-x4-x9-x10-x11)");
    label_row("Form5", "Label36", {480, 192}, 0, "15. Налог на");
    label_row("Form5", "Label37", {496, 208}, 0, " прибыль ");
    label_row("Form5", "Label62", {496, 224}, 0, " (x12=V*ст.13) ");
    label_row("Form5", "Label38", {480, 248}, 0, "16. Чистая прибыль");
    label_row("Form5", "Label34", {496, 264}, 0, " (ch=V-x12)");
    label_row("Form5", "Label39", {480, 288}, 0, "17. Сумма всех");
    label_row("Form5", "Label43", {496, 304}, 0, " налогов ");
    label_row("Form5", "Label63", {496, 320}, 0, " (X=СУММ(x(i)))");
    label_row("Form5", "Label40", {480, 344}, 0, "18. Налоговое бремя (%) ");
    label_row("Form5", "Label41", {496, 360}, 0, " N_B=X/S*100");
    label_row("Form5", "Label44", {480, 392}, 0, "19. Рентабельность (%)");
    label_row("Form5", "Label45", {496, 408}, 0, " (r=ch/S*100)");
}

void CalcWindowsTest::fields_data()
{
    field_columns();
    field_row("Form20", "Edit1", {48, 16, 121, 21}, "1000000", false, "Выручка");
    field_row("Form20", "Edit2", {48, 56, 121, 21}, "80", false, "% прямых затрат");
    field_row("Form20", "Edit3", {48, 104, 121, 21}, "8", false, "Численность сотрудников");
    field_row("Form20", "Edit4", {48, 136, 121, 21}, "3000", false, "Средняя з/пл");
    field_row("Form20", "Edit5", {48, 176, 121, 21}, "200000", false, "Среднегодовая соимость имущества");
    field_row("Form20", "Edit6", {48, 216, 121, 21}, "10000", false, "Хозяйственные расходы");
    field_row("Form20", "Edit7", {48, 256, 121, 21}, "8000", false, "Реклама");
    field_row("Form3", "Edit1", {232, 8, 121, 21}, "16.67", true, "НДС (ст. 1)");
    field_row("Form3", "Edit2", {232, 40, 121, 21}, "2.5", true, "Налог на пользователей автодорог (ст. 2)");
    field_row("Form3", "Edit3", {232, 72, 121, 21}, "1.5", true, "Налог в жил. фонд (ст. 3)");
    field_row("Form3", "Edit4", {232, 104, 121, 21}, "29", true, "Налог в пенсионный фонд (ст. 4)");
    field_row("Form3", "Edit5", {232, 136, 121, 21}, "3.6", true, "Налог в Ф.О.М.С. (ст. 5)");
    field_row("Form3", "Edit6", {232, 176, 121, 21}, "5.4", true, "Налог в ФСС (ст. 6)");
    field_row("Form3", "Edit7", {520, 8, 121, 21}, "1.5", true, "Налог в Ф.З. (ст.7)");
    field_row("Form3", "Edit8", {520, 48, 121, 21}, "1", true,
        "Взнос на нужды образовательных учереждений (ст. 8)");
    field_row("Form3", "Edit9", {520, 88, 121, 21}, "12", true, "Подоходный налог (ст. 9)");
    field_row("Form3", "Edit10", {520, 120, 121, 21}, "10", true, "Износ (ст. 10)");
    field_row("Form3", "Edit11", {520, 152, 121, 21}, "2", true, "Налог на имущество (ст. 11)");
    field_row("Form3", "Edit12", {520, 192, 121, 21}, "5", true, "Налог на рекламу (ст. 12)");
    field_row("Form3", "Edit13", {520, 232, 121, 21}, "35", true, "Налог на прибыль (ст. 13)");
    field_row("Form5", "Edit1", {112, 8, 105, 21}, "", true, "1. Выручка (S)");
    field_row("Form5", "Edit2", {112, 48, 105, 21}, "", true, "НДСп (x1=S*ст.1)");
    field_row("Form5", "Edit3", {112, 88, 105, 21}, "", true, "2. Прямые затраты (p_z= =S* % прямых затр)");
    field_row("Form5", "Edit4", {112, 136, 105, 21}, "", true, "НДСу (x2=p_z*ст.1)");
    field_row("Form5", "Edit5", {112, 176, 105, 21}, "", true, "3 .НДСбюд. (x1-x2)");
    field_row("Form5", "Edit6", {112, 216, 105, 21}, "", true, "4. Выручка без НДС (y=S-x1)");
    field_row(
        "Form5", "Edit7", {112, 280, 105, 21}, "", true, "5. Налог на пользователей автодорог (x3=y*ст.2)");
    field_row("Form5", "Edit8", {112, 336, 105, 21}, "", true, "Налог на жил.фонд (x4=у*ст.3)");
    field_row("Form5", "Edit9", {112, 384, 105, 21}, "", true, "6. ФОТ (f)=Числен-ть сотр.*ср.з/пл");
    field_row("Form5", "Edit10", {352, 8, 105, 21}, "", true, "7. Отчисления в ПФ (x5=f*ст.4)");
    field_row("Form5", "Edit11", {352, 40, 105, 21}, "", true, "ФОМС (x6=f*ст.5)");
    field_row("Form5", "Edit12", {352, 72, 105, 21}, "", true, "ФСС (x7=f*ст.6)");
    field_row("Form5", "Edit13", {352, 104, 105, 21}, "", true, "ФЗ (x8=f* ст.7)");
    field_row("Form5", "Edit14", {352, 136, 105, 21}, "", true, "Взнос на нужды образ. учрежд. (х9=f*ст.8)");
    field_row("Form5", "Edit15", {352, 184, 105, 21}, "", true, "Подоходный налог (x13=f*ст.9)");
    field_row(
        "Form5", "Edit16", {352, 224, 105, 21}, "", true, "8. Износ (y2= =среднегод ст-ть им-ва*ст.10)");
    field_row("Form5", "Edit17", {352, 280, 105, 21}, "", true, "9. Хозяйственные расходы (y3)");
    field_row("Form5", "Edit18", {352, 336, 105, 21}, "", true,
        "10. Налог на имущество (x10= =среднегодовая стоимость имущества*ст.11)");
    field_row("Form5", "Edit19", {352, 408, 105, 21}, "", true, "11. Реклама (y4)");
    field_row("Form5", "Edit20", {608, 16, 105, 21}, "", true, "12. Налог на рекламу (x11= =реклама*ст.12)");
    field_row("Form5", "Edit21", {608, 72, 105, 21}, "", true,
        "13. Себестоимость (z=p-z-x2+f+x5+ +x6+x7+x8+y2+ +y3+y4+x3)");
    field_row(
        "Form5", "Edit22", {608, 144, 105, 21}, "", true, "14. Финансовый результат (V= =y-z-x4-x9-x10-x11)");
    field_row("Form5", "Edit23", {608, 192, 105, 21}, "", true, "15. Налог на прибыль (x12=V*ст.13)");
    field_row("Form5", "Edit24", {608, 256, 105, 21}, "", true, "16. Чистая прибыль (ch=V-x12)");
    field_row("Form5", "Edit25", {608, 296, 105, 21}, "", true, "17. Сумма всех налогов (X=СУММ(x(i)))");
    field_row("Form5", "Edit26", {608, 344, 105, 21}, "", true, "18. Налоговое бремя (%) N_B=X/S*100");
    field_row("Form5", "Edit27", {608, 392, 105, 21}, "", true, "19. Рентабельность (%) (r=ch/S*100)");
}

void CalcWindowsTest::labels()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(int, width);
    QFETCH(QString, text);

    auto *label = control_of<QLabel>(window, name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->parentWidget(), window_named(window));
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->height(), 13);
    if (width != 0)
        QCOMPARE(label->width(), width);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(label->font().pixelSize(), 10);
    QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), "caption cut off");
}

void CalcWindowsTest::fields()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, read_only);
    QFETCH(QString, accessible);

    auto *field = control_of<QLineEdit>(window, name);
    QVERIFY(field != nullptr);
    QCOMPARE(field->parentWidget(), window_named(window));
    QCOMPARE(field->geometry(), geometry);
    QCOMPARE(field->text(), text);
    QCOMPARE(field->isReadOnly(), read_only);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QCOMPARE(accessible_name(field), accessible);
}

void CalcWindowsTest::buttons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("disabled_glyph");
    QTest::addColumn<QString>("font_family");
    QTest::addColumn<int>("font_pixels");
    QTest::addColumn<bool>("bold");

    const QString all = QStringLiteral(":/images/glyph_all.png");
    const QString close = QStringLiteral(":/images/glyph_close.png");
    const QString ignore = QStringLiteral(":/images/glyph_ignore.png");
    const QString print = QStringLiteral(":/images/glyph_print.png");
    const QString print_disabled = QStringLiteral(":/images/glyph_print_disabled.png");
    const QString sans = QStringLiteral("MS Sans Serif");
    const QString system = QStringLiteral("System");

    QTest::newRow("input apply") << "Form20"
                                 << "BitBtn2"
                                 << "Form20" << QRect(56, 299, 127, 20) << "&Применить" << all << "" << sans
                                 << 10 << false;
    QTest::newRow("input print") << "Form20"
                                 << "BitBtn3"
                                 << "Form20" << QRect(20, 332, 101, 20) << "Печать" << print << print_disabled
                                 << sans << 10 << false;
    QTest::newRow("input close") << "Form20"
                                 << "BitBtn1"
                                 << "Form20" << QRect(120, 332, 95, 20) << "&Закрыть" << close << "" << system
                                 << 12 << true;
    QTest::newRow("rates print") << "Form3"
                                 << "BitBtn2"
                                 << "Panel1" << QRect(234, 7, 80, 26) << "Печать" << print << print_disabled
                                 << sans << 10 << false;
    QTest::newRow("rates close") << "Form3"
                                 << "BitBtn1"
                                 << "Panel1" << QRect(403, 7, 98, 26) << "&Закрыть" << close << "" << system
                                 << 12 << true;
    QTest::newRow("rates edit") << "Form3"
                                << "BitBtn3"
                                << "Form3" << QRect(40, 288, 113, 25) << "&Редактировать" << ignore << ""
                                << sans << 10 << false;
    QTest::newRow("output view") << "Form5"
                                 << "BitBtn4"
                                 << "Panel1" << QRect(7, 8, 98, 17) << "&Просмотр" << all << "" << system
                                 << 12 << true;
    QTest::newRow("output print") << "Form5"
                                  << "BitBtn3"
                                  << "Panel1" << QRect(135, 7, 79, 20) << "Печать" << print << print_disabled
                                  << sans << 10 << false;
    QTest::newRow("output re-entry") << "Form5"
                                     << "BitBtn2"
                                     << "Panel1" << QRect(239, 7, 215, 20) << "&Повторить ввод входных данных"
                                     << ignore << "" << sans << 10 << false;
    QTest::newRow("output close") << "Form5"
                                  << "BitBtn1"
                                  << "Panel1" << QRect(481, 7, 98, 20) << "&Закрыть" << close << "" << system
                                  << 12 << true;
}

void CalcWindowsTest::buttons()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, glyph);
    QFETCH(QString, disabled_glyph);
    QFETCH(QString, font_family);
    QFETCH(int, font_pixels);
    QFETCH(bool, bold);

    QWidget *owner = window_named(window);
    auto *button = control_of<QPushButton>(window, name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->parentWidget()->objectName(), parent);
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(button->text(), caption);
    QCOMPARE(accessible_name(button), QString(caption).remove(u'&'));
    QCOMPARE(button->font().family(), font_family);
    QCOMPARE(button->font().pixelSize(), font_pixels);
    QCOMPARE(button->font().bold(), bold);

    const QSize glyph_size(16, 16);
    QCOMPARE(button->iconSize(), glyph_size);
    // Both sides pass through a pixmap, which keeps its pixels premultiplied.
    const auto shown = [&](QIcon::Mode mode) {
        return button->icon().pixmap(glyph_size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto compiled = [](const QString &path) {
        return QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QCOMPARE(shown(QIcon::Normal), compiled(glyph));
    if (!disabled_glyph.isEmpty())
        QCOMPARE(shown(QIcon::Disabled), compiled(disabled_glyph));

    // Nothing covers the button: the bar lies behind it.
    const QPoint centre = button->mapTo(owner, button->rect().center());
    QCOMPARE(owner->childAt(centre), button);
}

void CalcWindowsTest::panels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("shadow");

    const int panel = QFrame::Panel, box = QFrame::Box;
    const int raised = QFrame::Raised, sunken = QFrame::Sunken;
    QTest::newRow("input bar") << "Form20"
                               << "Panel1"
                               << "Form20" << QRect(13, 280, 209, 91) << panel << raised;
    QTest::newRow("input bevel") << "Form20"
                                 << "Bevel1"
                                 << "Panel1" << QRect(7, 7, 195, 78) << box << sunken;
    QTest::newRow("rates bar") << "Form3"
                               << "Panel1"
                               << "Form3" << QRect(0, 280, 540, 41) << panel << raised;
    QTest::newRow("rates bevel") << "Form3"
                                 << "Bevel1"
                                 << "Panel1" << QRect(7, 7, 527, 26) << box << sunken;
    QTest::newRow("output bar") << "Form5"
                                << "Panel1"
                                << "Form5" << QRect(63, 435, 585, 33) << panel << raised;
    QTest::newRow("output bevel") << "Form5"
                                  << "Bevel1"
                                  << "Panel1" << QRect(-8, 7, 585, 20) << box << sunken;
    QTest::newRow("output separator 1") << "Form5"
                                        << "Panel2"
                                        << "Form5" << QRect(224, 0, 9, 425) << panel << raised;
    QTest::newRow("output separator 2") << "Form5"
                                        << "Panel3"
                                        << "Form5" << QRect(464, 0, 9, 425) << panel << raised;
}

void CalcWindowsTest::panels()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(int, shape);
    QFETCH(int, shadow);

    auto *frame = control_of<QFrame>(window, name);
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->parentWidget()->objectName(), parent);
    QCOMPARE(frame->geometry(), geometry);
    QCOMPARE(int(frame->frameShape()), shape);
    QCOMPARE(int(frame->frameShadow()), shadow);
}

void CalcWindowsTest::output_button_bar_caption_lies_behind_the_buttons()
{
    QLabel *caption = nullptr;
    for (QLabel *label : control<QFrame>(Form5, "Panel1")->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->text() == QLatin1String("Panel1"))
            caption = label;
    QVERIFY(caption != nullptr);
    QCOMPARE(caption->geometry(), control<QFrame>(Form5, "Panel1")->rect());
    QCOMPARE(caption->alignment(), Qt::AlignCenter);
    QCOMPARE(control<QFrame>(Form5, "Panel1")->childAt(control<QFrame>(Form5, "Panel1")->rect().center()),
        control<QPushButton>(Form5, "BitBtn2"));
}

void CalcWindowsTest::focus_order_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");

    QStringList input = {"BitBtn2", "BitBtn1", "BitBtn3"};
    for (int i = 1; i <= 7; ++i)
        input << QStringLiteral("Edit%1").arg(i);
    QTest::newRow("input") << "Form20" << input;

    QStringList rates = {"BitBtn2", "BitBtn1"};
    for (int i = 1; i <= 13; ++i)
        rates << QStringLiteral("Edit%1").arg(i);
    // After the designed order, the rate sets ("Удалить набор" is disabled
    // while a built-in set is in force, and Tab passes it by).
    rates << "BitBtn3"
          << "RateSetChoice"
          << "SaveSetButton";
    QTest::newRow("rate table") << "Form3" << rates;

    QStringList output = {"Edit1", "Edit2", "Edit3"};
    for (int i = 5; i <= 27; ++i)
        output << QStringLiteral("Edit%1").arg(i);
    output << "Edit4"
           << "BitBtn3"
           << "BitBtn2"
           << "BitBtn1"
           << "BitBtn4";
    QTest::newRow("output") << "Form5" << output;
}

void CalcWindowsTest::focus_order()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);

    open_window(window);
    QVERIFY(QTest::qWaitForWindowActive(window_named(window)));
    control_of<QWidget>(window, order.first())->setFocus(Qt::TabFocusReason);

    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (qsizetype step = 0; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order + QStringList({order.first()}));
}

QTEST_MAIN(CalcWindowsTest)
#include "tst_calc_windows.moc"
