#include "controls.h"
#include "event_loop.h"
#include "window_set_fixture.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "calc/calc_errors.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/paid_taxes_window.h"
#include "firm_table/firm_table_window.h"
#include "info/Unit4.h"
#include "info/manual_window.h"
#include "info/titul.h"
#include "register_windows/register_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/error_explanation.h"
#include "window_kit/window_operations.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using WindowGetter = std::function<QWidget *()>;
using UserAction = std::function<void()>;

// What a screen reader reads for each item of a menu bar or a drop-down.
QStringList accessible_items(QWidget *menu)
{
    QStringList names;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; accessible != nullptr && i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    return names;
}

// The letter an "&" marks in a caption, in lower case; none without one.
QChar alt_letter(const QString &caption)
{
    const qsizetype mark = caption.indexOf(u'&');
    return mark < 0 || mark + 1 >= caption.size() ? QChar() : caption.at(mark + 1).toLower();
}

// The relative luminance of a colour, as the contrast of two colours is
// measured for people who see less well.
double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &one, const QColor &other)
{
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init() { CHECKED(program_.set_up()); }
    void cleanup() { program_.tear_down(); }

    void program_title_data();
    void program_title();
    void error_box_text_data();
    void error_box_text();
    void error_explanation_data();
    void error_explanation();
    void error_box_explains_where_the_computation_stopped();
    void copied_error_box_holds_both_lines();
    void escape_data();
    void escape();
    void focused_button_shows_a_strong_frame_data();
    void focused_button_shows_a_strong_frame();
    void outer_size_mapping();
    void window_icon_is_the_program_icon();
    void qt_texts_are_russian_data();
    void qt_texts_are_russian();
    void message_box_shows_its_whole_title();
    void f10_opens_the_first_menu();

    void window_set_in_creation_order_data();
    void window_set_in_creation_order();
    void only_login_window_visible_at_start();
    void added_windows_are_made_on_first_use_data();
    void added_windows_are_made_on_first_use();
    void menus_hold_their_items();
    void alt_letters_choose_from_the_menus_data();
    void alt_letters_choose_from_the_menus();
    void missing_password_file_reported_and_start_up_goes_on();
    void start_up_with_data_files_shows_no_message();
    void exit_item_ends_the_event_loop_with_code_0();
    void failure_in_a_handler_reaches_the_error_box();

private:
    WindowSetFixture program_;
};

void ShellTest::program_title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/kalventa"
                           << "Kalventa";
    QTest::newRow("upper case") << "C:/PROG/KALVENTA.EXE"
                                << "Kalventa";
    QTest::newRow("up to first dot") << "/opt/tax.calc.bin"
                                     << "Tax";
    QTest::newRow("cyrillic") << "/x/кальвЕНТА"
                              << "Кальвента";
}

void ShellTest::program_title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(program_title_for(path), title);
}

void ShellTest::error_box_text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("appended") << "File not found"
                              << "File not found.";
    QTest::newRow("already a dot") << "Disk full."
                                   << "Disk full.";
    QTest::newRow("sorts before dot") << "Ошибка -"
                                      << "Ошибка -";
    QTest::newRow("closing bracket sorts before") << "x (1)"
                                                  << "x (1)";
    QTest::newRow("letter sorts after") << "Пароль неверен"
                                        << "Пароль неверен.";
    QTest::newRow("digit sorts after") << "I/O error 17"
                                       << "I/O error 17.";
    QTest::newRow("empty") << ""
                           << ".";
}

void ShellTest::error_box_text()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(::error_box_text(message), text);
}

void ShellTest::error_explanation_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("field"); // -1: none told
    QTest::addColumn<int>("position"); // 0: none told
    QTest::addColumn<QString>("explanation");

    const QString zero_revenue =
        "Выручка равна нулю, а налоговое бремя и рентабельность — доли выручки, поэтому их "
        "не вычислить. Введите в поле \"Выручка\" окна \"Входные данные\" сумму больше "
        "нуля.";
    const QString splash_left_out =
        " Заставка не показана, но работать с программой можно; чтобы вернуть ее, "
        "замените файл копией из поставки программы.";

    // The computation.
    QTest::newRow("division by zero, tax burden")
        << "Floating point division by zero" << -1 << 26 << zero_revenue;
    QTest::newRow("division by zero, profitability")
        << "Floating point division by zero" << -1 << 27 << zero_revenue;
    QTest::newRow("division by zero, nowhere told")
        << "Floating point division by zero" << -1 << 0
        << "Расчет остановлен: деление на ноль. Проверьте входные данные и ставки.";
    QTest::newRow("invalid operation, tax burden")
        << "Invalid floating point operation" << -1 << 26 << zero_revenue;
    QTest::newRow("invalid operation, nowhere told")
        << "Invalid floating point operation" << -1 << 0
        << "Расчет остановлен: ноль делится на ноль. Проверьте входные данные и ставки.";
    QTest::newRow("overflow in the revenue")
        << "Floating point overflow" << 0 << 0
        << "Число в поле \"Выручка\" окна \"Входные данные\" слишком велико для расчета. Введите число "
           "поменьше.";
    QTest::newRow("overflow in the advertising")
        << "Floating point overflow" << 6 << 0
        << "Число в поле \"Реклама\" окна \"Входные данные\" слишком велико для расчета. Введите число "
           "поменьше.";
    QTest::newRow("overflow in the first rate")
        << "Floating point overflow" << 7 << 0
        << "Ставка \"НДС (ст. 1)\" в окне \"Справочник ставок\" слишком велика для расчета. Нажмите там "
           "\"Редактировать\" и введите ставку поменьше.";
    QTest::newRow("overflow in the last rate")
        << "Floating point overflow" << 19 << 0
        << "Ставка \"Налог на прибыль (ст. 13)\" в окне \"Справочник ставок\" слишком велика для расчета. "
           "Нажмите там \"Редактировать\" и введите ставку поменьше.";
    QTest::newRow("overflow at the cost of sales")
        << "Floating point overflow" << -1 << 21
        << "Результат z слишком велик для расчета, и расчет остановлен на нем. Проверьте, нет ли слишком "
           "больших чисел во входных данных и ставках.";
    QTest::newRow("overflow at the VAT payable")
        << "Floating point overflow" << -1 << 5
        << "Результат НДСбюд слишком велик для расчета, и расчет остановлен на нем. Проверьте, нет ли "
           "слишком больших чисел во входных данных и ставках.";
    QTest::newRow("overflow, nowhere told")
        << "Floating point overflow" << -1 << 0
        << "Число слишком велико для расчета. Проверьте входные данные и ставки.";

    // The data files.
    QTest::newRow("file not found") << "File not found" << -1 << 0
                                    << "Нет файла данных программы в ее рабочей папке. Верните его туда из "
                                       "поставки программы и запустите программу снова.";
    QTest::newRow("invalid filename") << "Invalid filename" << -1 << 0
                                      << "Путь к файлу данных программы недопустим. Запустите программу из "
                                         "обычной папки, в которой лежат ее файлы данных.";
    QTest::newRow("too many open files")
        << "Too many open files" << -1 << 0
        << "Система не дает открыть еще один файл. Закройте ненужные программы и повторите действие.";
    QTest::newRow("access denied") << "File access denied" << -1 << 0
                                   << "Нет прав на файл данных программы или ее папку, или это не обычный "
                                      "файл. Попросите администратора дать вам права на рабочую папку "
                                      "программы и повторите действие.";
    QTest::newRow("read beyond end")
        << "Read beyond end of file" << -1 << 0
        << "Файл данных программы оборван. Замените его копией из поставки программы.";
    QTest::newRow("disk full") << "Disk full" << -1 << 0
                               << "На диске нет места, и пароль не сохранен: действует прежний. Освободите "
                                  "место на диске и сохраните пароль снова.";
    QTest::newRow("invalid numeric input")
        << "Invalid numeric input" << -1 << 0
        << "Файл данных программы содержит неверное число. Замените его копией из поставки программы.";
    const QString io_error =
        "Файл данных программы не удалось прочитать или записать. Проверьте диск и рабочую "
        "папку программы и повторите действие.";
    QTest::newRow("I/O error by number") << "I/O error 27" << -1 << 0 << io_error;
    QTest::newRow("I/O error of an offset number") << "I/O error 1005" << -1 << 0 << io_error;

    // The splash picture.
    QTest::newRow("picture cannot be opened")
        << "Cannot open file textart.bmp" << -1 << 0
        << "Нет файла рисунка заставки textart.bmp в рабочей папке программы, или его не открыть. Заставка "
           "не "
           "показана, но работать с программой можно; чтобы вернуть ее, скопируйте файл из поставки "
           "программы.";
    QTest::newRow("picture not valid") << "Bitmap image is not valid" << -1 << 0
                                       << "Файл рисунка заставки — не рисунок BMP." + splash_left_out;
    QTest::newRow("picture cut") << "Stream read error" << -1 << 0
                                 << "Файл рисунка заставки оборван." + splash_left_out;
    QTest::newRow("picture too large")
        << "Out of system resources" << -1 << 0
        << "Рисунок заставки слишком велик для памяти компьютера." + splash_left_out;

    // Printing.
    QTest::newRow("no default printer")
        << "There is no default printer currently selected" << -1 << 0
        << "В системе не выбран принтер по умолчанию. Выберите его в настройках печати и нажмите \"Печать\" "
           "снова.";
    QTest::newRow("printer not valid")
        << "Printer selected is not valid" << -1 << 0
        << "Принтер по умолчанию не найден или не принимает задания. Проверьте "
           "его в настройках печати и нажмите \"Печать\" снова.";
    QTest::newRow("printing in progress")
        << "Printing in progress" << -1 << 0
        << "Предыдущее задание еще передается на печать. Дождитесь его окончания и нажмите \"Печать\" снова.";
    QTest::newRow("print service silent")
        << "The print service does not answer" << -1 << 0
        << "Служба печати не отвечает. Проверьте, что она запущена, и нажмите \"Печать\" снова.";

    // Messages of no second line.
    QTest::newRow("refusal of a text, in Russian already") << "Поле \"Выручка\" не заполнено" << 0 << 0 << "";
    QTest::newRow("I/O error without its number") << "I/O error " << -1 << 0 << "";
    QTest::newRow("I/O error with a word") << "I/O error x" << -1 << 0 << "";
    QTest::newRow("file name without its file") << "Cannot open file " << -1 << 0 << "";
    QTest::newRow("message of a catalogue message's start") << "File not found here" << -1 << 0 << "";
    QTest::newRow("unknown") << "Something else" << -1 << 0 << "";
}

void ShellTest::error_explanation()
{
    QFETCH(QString, message);
    QFETCH(int, field);
    QFETCH(int, position);
    QFETCH(QString, explanation);

    kit::ErrorPlace place;
    if (field >= 0)
        place.field_index = static_cast<std::size_t>(field);
    if (position > 0)
        place.position = static_cast<std::size_t>(position);
    QCOMPARE(QString::fromStdString(kit::error_explanation(message.toStdString(), place)), explanation);
}

// The box of an error the computation throws names the field: its first
// line stays the message, its second line says what to do.
void ShellTest::error_box_explains_where_the_computation_stopped()
{
    guarded([] { throw calc::ArithmeticError(calc::ArithmeticError::Kind::Overflow, calc::no_position, 0); });
    guarded([] { throw std::runtime_error("Disk full"); });
    guarded([] { throw std::runtime_error("Пароль неверен"); });

    const QList<ModalCatcher::Box> &boxes = program_.catcher().boxes();
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0].text, QStringLiteral("Floating point overflow."));
    QCOMPARE(boxes[0].second_line,
        QStringLiteral("Число в поле \"Выручка\" окна \"Входные данные\" слишком велико для расчета. "
                       "Введите число поменьше."));
    QCOMPARE(boxes[1].text, QStringLiteral("Disk full."));
    QVERIFY(boxes[1].second_line.startsWith(QStringLiteral("На диске нет места")));
    QCOMPARE(boxes[2].text, QStringLiteral("Пароль неверен."));
    QCOMPARE(boxes[2].second_line, QString());
}

// Ctrl+C copies the box with its second line in a section of its own.
void ShellTest::copied_error_box_holds_both_lines()
{
    QApplication::clipboard()->clear();
    program_.catcher().on_box([](QMessageBox *box) {
        // Ctrl+C reaches the box once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    });
    guarded([] { throw std::runtime_error("Printing in progress"); });

    const QString rule = QStringLiteral("---------------------------\n");
    QCOMPARE(QApplication::clipboard()->text(),
        rule + ::program_title() + u'\n' + rule + "Printing in progress.\n" + rule
            + "Предыдущее задание еще передается на печать. Дождитесь его окончания и нажмите \"Печать\" "
              "снова.\n"
            + rule + "OK\n" + rule);
}

void ShellTest::escape_data()
{
    QTest::addColumn<WindowGetter>("window");
    QTest::addColumn<UserAction>("open");
    QTest::addColumn<bool>("hides");

    const auto menu_item = [](const char *name) {
        return UserAction([name] { control<QAction>(Form_main, name)->trigger(); });
    };
    QTest::newRow("input") << WindowGetter([] { return static_cast<QWidget *>(Form20); }) << menu_item("N11")
                           << true;
    QTest::newRow("rate table") << WindowGetter([] { return static_cast<QWidget *>(Form3); })
                                << menu_item("N6") << true;
    QTest::newRow("output") << WindowGetter([] { return static_cast<QWidget *>(Form5); }) << UserAction([] {
        control<QAction>(Form_main, "N11")->trigger();
        control<QPushButton>(Form20, "BitBtn2")->click();
    }) << true;
    QTest::newRow("password") << WindowGetter([] { return static_cast<QWidget *>(Form2); }) << menu_item("N2")
                              << true;
    QTest::newRow("help") << WindowGetter([] { return static_cast<QWidget *>(Form4); }) << menu_item("N9")
                          << true;
    QTest::newRow("about") << WindowGetter([] { return static_cast<QWidget *>(Form8); }) << menu_item("N8")
                           << true;
    QTest::newRow("main menu") << WindowGetter([] { return static_cast<QWidget *>(Form_main); })
                               << UserAction([] {}) << false;
    QTest::newRow("login") << WindowGetter([] { return static_cast<QWidget *>(Form1); }) << UserAction([] {
        Form_main->hide();
        kit::show(Form1);
    }) << false;
    QTest::newRow("login, password entry")
        << WindowGetter([] { return static_cast<QWidget *>(Form1); }) << UserAction([] {
               Form_main->hide();
               kit::show(Form1);
               control<QPushButton>(Form1, "BitBtn2")->click();
           })
        << false;
}

// Esc hides a secondary window as its close box does; the login window and
// the main menu stay.
void ShellTest::escape()
{
    QFETCH(WindowGetter, window);
    QFETCH(UserAction, open);
    QFETCH(bool, hides);

    kit::show(Form_main);
    QVERIFY(QTest::qWaitForWindowActive(Form_main));
    open();
    QWidget *shown = window();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QWidget *receiver = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown;
    QCOMPARE(receiver->window(), shown);

    QTest::keyClick(receiver, Qt::Key_Escape);
    QCoreApplication::processEvents();

    QCOMPARE(shown->isVisible(), !hides);
    QVERIFY(program_.catcher().boxes().isEmpty());
    if (shown == Form2) // closed unsaved, as by the close box
        QCOMPARE(program_.dir().read(QStringLiteral("persent.txt")), QByteArray("k\r\n"));
}

void ShellTest::focused_button_shows_a_strong_frame_data()
{
    QTest::addColumn<WindowGetter>("window");
    QTest::addColumn<UserAction>("open");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QColor>("around");

    QTest::newRow("input window, Закрыть")
        << WindowGetter([] { return static_cast<QWidget *>(Form20); })
        << UserAction([] { control<QAction>(Form_main, "N11")->trigger(); }) << "BitBtn1"
        << "Edit1" << design::button_face();
    QTest::newRow("login window on its black splash, Вход")
        << WindowGetter([] { return static_cast<QWidget *>(Form1); }) << UserAction([] {
               Form_main->hide();
               kit::show(Form1);
           })
        << "BitBtn2"
        << "BitBtn1" << QColor(Qt::black);
}

// The button that has the keyboard focus is framed in a colour that stands
// out (3:1 at least) from the face colour inside it and from what lies
// around it, not only tinted.
void ShellTest::focused_button_shows_a_strong_frame()
{
    QFETCH(WindowGetter, window);
    QFETCH(UserAction, open);
    QFETCH(QString, button);
    QFETCH(QString, other);
    QFETCH(QColor, around);

    kit::show(Form_main);
    open();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QCoreApplication::processEvents();
    auto *focusable = control<QPushButton>(window(), qPrintable(button));
    control<QWidget>(window(), qPrintable(other))->setFocus();
    const QImage unfocused = focusable->grab().toImage();
    focusable->setFocus(Qt::TabFocusReason);
    QVERIFY(focusable->hasFocus());
    const QImage focused = focusable->grab().toImage();
    QCOMPARE(window()->palette().color(QPalette::Window), around);

    // Along each edge, halfway: the frame.
    const QList<QPoint> edges = {{focused.width() / 2, 1}, {focused.width() / 2, focused.height() - 2},
        {1, focused.height() / 2}, {focused.width() - 2, focused.height() / 2}};
    for (const QPoint &edge : edges) {
        const QColor frame = focused.pixelColor(edge);
        const QString where = QStringLiteral("%1 at %2,%3").arg(frame.name()).arg(edge.x()).arg(edge.y());
        QVERIFY2(contrast(frame, design::button_face()) >= 3, qPrintable(where));
        QVERIFY2(contrast(frame, around) >= 3, qPrintable(where));
        QVERIFY2(frame != unfocused.pixelColor(edge), "the edge looks as without the focus");
    }
}

void ShellTest::outer_size_mapping()
{
    QCOMPARE(design::client_size_for_outer(QSize(235, 325)), QSize(227, 298));
    QCOMPARE(design::outer_size_for_client(QSize(227, 298)), QSize(235, 325));
}

void ShellTest::window_icon_is_the_program_icon()
{
    // The icon theme's 64 px picture, compiled in; a missing resource would
    // leave the windows without an icon and no message.
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
}

void ShellTest::qt_texts_are_russian_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("undo") << "&Undo"
                          << "Отменить действие";
    QTest::newRow("copy") << "&Copy"
                          << "Копировать";
    QTest::newRow("paste") << "&Paste"
                           << "Вставить";
    QTest::newRow("select all") << "Select All"
                                << "Выделить всё";
}

// The fields' context menu reads in Russian: Qt's own translation is loaded
// at start-up.
void ShellTest::qt_texts_are_russian()
{
    QFETCH(QString, english);
    QFETCH(QString, russian);
    auto *field = control<QLineEdit>(Form20, "Edit1");
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text().remove(u'&').section(u'\t', 0, 0);
    QVERIFY2(texts.contains(russian), qPrintable(texts.join(u'|')));
    QVERIFY(!texts.contains(QString(english).remove(u'&')));
}

// A message box is wide enough for the frame to show the program's title.
void ShellTest::message_box_shows_its_whole_title()
{
    int width = 0;
    int title_width = 0;
    program_.catcher().on_box([&](QMessageBox *box) {
        width = box->width();
        title_width = box->fontMetrics().horizontalAdvance(box->windowTitle());
    });
    show_error_box(QStringLiteral("x"));
    QVERIFY(title_width > 0);
    QVERIFY2(width >= title_width + 100, qPrintable(QStringLiteral("%1 for %2").arg(width).arg(title_width)));
}

// F10 opens the main menu's first drop-down, whose items are written in the
// menu bar's font.
void ShellTest::f10_opens_the_first_menu()
{
    kit::show(Form_main);
    QVERIFY(QTest::qWaitForWindowActive(Form_main));
    QTest::keyClick(Form_main, Qt::Key_F10);
    auto *bar = control<QMenuBar>(Form_main, "MainMenu1");
    QTRY_VERIFY(bar->activeAction() != nullptr);
    QCOMPARE(bar->activeAction(), bar->actions().value(0));
    QMenu *first = bar->activeAction()->menu();
    QVERIFY(first != nullptr);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->font(), bar->font());
    first->close();
}

void ShellTest::window_set_in_creation_order_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("outer_size");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("font_family");
    QTest::addColumn<int>("font_pixels");
    QTest::addColumn<bool>("font_bold");

    const QPoint centred(-1, -1);
    QTest::newRow("login") << 0 << "TForm1"
                           << "Form1"
                           << "Кальвента ver3.1" << design::outer_size_for_client(QSize(527, 345)) << centred
                           << design::desktop_colour() << "System" << 13 << true;
    QTest::newRow("password") << 1 << "TForm2"
                              << "Form2"
                              << "Установка пароля" << QSize(354, 172) << QPoint(216, 125)
                              << design::button_face() << "MS Sans Serif" << 11 << false;
    QTest::newRow("help") << 2 << "TForm4"
                          << "Form4"
                          << "Порядок работы" << QSize(434, 305) << QPoint(161, 113) << design::button_face()
                          << "MS Sans Serif" << 11 << false;
    QTest::newRow("about") << 3 << "TForm8"
                           << "Form8"
                           << "О программе" << QSize(547, 387) << QPoint(156, 61) << design::menu_colour()
                           << "MS Sans Serif" << 11 << false;
    QTest::newRow("main menu") << 4 << "TForm_main"
                               << "Form_main"
                               << "Главное меню" << QSize(436, 297) << QPoint(177, 108) << design::maroon()
                               << "MS Sans Serif" << 11 << false;
    QTest::newRow("input") << 5 << "TForm20"
                           << "Form20"
                           << "      Входные данные" << QSize(243, 417) << QPoint(275, 107)
                           << design::button_face() << "MS Sans Serif" << 10 << false;
    QTest::newRow("rate table") << 6 << "TForm3"
                                << "Form3"
                                << "Справочник ставок" << QSize(656, 363) << QPoint(69, 132)
                                << design::button_face() << "MS Sans Serif" << 10 << false;
    QTest::newRow("output") << 7 << "TForm5"
                            << "Form5"
                            << "Выходные данные" << QSize(726, 502) << QPoint(18, 45) << design::button_face()
                            << "MS Sans Serif" << 10 << false;
}

void ShellTest::window_set_in_creation_order()
{
    QFETCH(int, order);
    QFETCH(QString, class_name);
    QFETCH(QString, instance);
    QFETCH(QString, caption);
    QFETCH(QSize, outer_size);
    QFETCH(QPoint, position);
    QFETCH(QColor, background);
    QFETCH(QString, font_family);
    QFETCH(int, font_pixels);
    QFETCH(bool, font_bold);

    const QList<QWidget *> windows = shell::window_set();
    QCOMPARE(windows.size(), 8);
    QWidget *window = windows.at(order);
    // What a window shows is in place by the time it is first shown.
    window->ensurePolished();
    QCOMPARE(QString::fromLatin1(window->metaObject()->className()), class_name);
    QCOMPARE(window->objectName(), instance);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(design::outer_size(window), outer_size);
    if (position != QPoint(-1, -1))
        QCOMPARE(window->pos(), position);
    QCOMPARE(window->palette().color(QPalette::Window), background);
    QVERIFY(window->autoFillBackground());
    QCOMPARE(window->font().family(), font_family);
    QCOMPARE(window->font().pixelSize(), font_pixels);
    QCOMPARE(window->font().bold(), font_bold);
    QVERIFY(!window->isVisible());
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void ShellTest::only_login_window_visible_at_start()
{
    QCOMPARE(shell::main_window(), static_cast<QWidget *>(Form1));
    kit::show(shell::main_window());
    QCoreApplication::processEvents();
    for (QWidget *window : shell::window_set())
        QCOMPARE(window->isVisible(), window == Form1);
}

// The windows built in code beside the eight do not exist while the login
// window and the main menu show; the main menu's item makes its window, shown
// and answering the keyboard, and the same window comes back when the item is
// chosen again.
void ShellTest::added_windows_are_made_on_first_use_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("focused");

    QTest::newRow("firm details") << "FirmDetailsItem"
                                  << "firm_details_window"
                                  << "Реквизиты фирмы"
                                  << "NameEdit";
    QTest::newRow("paid taxes") << "PaidTaxesItem"
                                << "paid_taxes_window"
                                << "Уплаченные налоги"
                                << "PaidVatEdit";
    QTest::newRow("sector references") << "SectorReferencesItem"
                                       << "sector_references_window"
                                       << "Среднеотраслевые показатели"
                                       << "ReferencesTable";
    QTest::newRow("report") << "ReportItem"
                            << "report_window"
                            << "Отчет"
                            << "ReportView";
    QTest::newRow("table of firms") << "FirmTableItem"
                                    << "firm_table_window"
                                    << "Таблица фирм"
                                    << "OpenTableButton";
}

void ShellTest::added_windows_are_made_on_first_use()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, title);
    QFETCH(QString, focused);

    const QStringList added = {QStringLiteral("firm_details_window"), QStringLiteral("paid_taxes_window"),
        QStringLiteral("sector_references_window"), QStringLiteral("report_window"),
        QStringLiteral("firm_table_window")};
    const auto existing = [&added] {
        QStringList names;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (added.contains(top->objectName()))
                names << top->objectName();
        return names;
    };
    kit::show(shell::main_window());
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(existing(), QStringList());
    kit::show(Form_main);
    QVERIFY(QTest::qWaitForWindowActive(Form_main));
    QCOMPARE(existing(), QStringList());
    QVERIFY(shell::case_windows().isEmpty());

    control<QAction>(Form_main, qPrintable(item))->trigger();
    QWidget *made = window_named(window);
    QVERIFY(made != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(made));
    QCOMPARE(made->windowTitle(), title);
    QVERIFY(made->focusWidget() != nullptr);
    QCOMPARE(made->focusWidget()->objectName(), focused);
    QVERIFY(shell::case_windows().contains(made));
    QTest::keyClick(made->focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!made->isVisible());

    control<QAction>(Form_main, qPrintable(item))->trigger();
    QCOMPARE(existing().count(window), 1);
    QCOMPARE(window_named(window), made);
    QVERIFY(QTest::qWaitForWindowActive(made));
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));
}

// The captions show as they always did, an underlined letter apart: "&"
// marks each Alt letter, and a screen reader reads the caption without it.
// The letters differ within each menu.
void ShellTest::menus_hold_their_items()
{
    auto *bar = control<QMenuBar>(Form_main, "MainMenu1");
    const QList<QAction *> menus = bar->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(bar->palette().color(QPalette::Window), design::menu_colour());

    // Name=caption as shown, for the menu bar and each drop-down.
    auto captions = [](const QList<QAction *> &items) {
        QStringList result;
        for (QAction *item : items)
            result << item->objectName() + QLatin1Char('=') + QString(item->text()).remove(u'&');
        return result;
    };
    auto letters = [](const QList<QAction *> &items) {
        QSet<QChar> result;
        for (QAction *item : items) {
            const QChar letter = alt_letter(item->text());
            if (letter.isNull() || result.contains(letter))
                return QStringLiteral("no distinct letter in ") + item->text();
            result.insert(letter);
        }
        return QString();
    };
    const QStringList bar_captions = {"      Информация     ", "Расчет налоговых платежей"};
    const QStringList information = {"Порядок работы", "О программе", "Пароль", "Выход"};
    const QStringList calculation = {"Расчет", "Справочник ставок"};
    QCOMPARE(captions(menus), QStringList({"=" + bar_captions[0], "=" + bar_captions[1]}));
    QCOMPARE(accessible_items(bar), bar_captions);
    QCOMPARE(letters(menus), QString());
    // The manual follows the four designed items after a separator.
    const QList<QAction *> information_items = menus[0]->menu()->actions();
    QCOMPARE(captions(information_items),
        QStringList({"N9=Порядок работы", "N8=О программе", "N2=Пароль", "N3=Выход", "=",
            "ManualItem=Руководство…"}));
    QVERIFY(information_items.at(4)->isSeparator());
    QCOMPARE(accessible_items(menus[0]->menu()).mid(0, 4), information);
    QList<QAction *> information_by_letter = information_items;
    information_by_letter.removeAt(4);
    QCOMPARE(letters(information_by_letter), QString());
    // The case items follow the two designed items after a separator.
    const QList<QAction *> calculation_items = menus[1]->menu()->actions();
    QCOMPARE(captions(calculation_items),
        QStringList({"N11=Расчет", "N6=Справочник ставок", "=", "FirmDetailsItem=Реквизиты фирмы…",
            "PaidTaxesItem=Уплаченные налоги…", "OpenCaseItem=Открыть расчет…",
            "SaveCaseItem=Сохранить расчет…", "ReportItem=Отчет…",
            "SectorReferencesItem=Среднеотраслевые показатели…", "FirmTableItem=Таблица фирм…",
            "RegisterItem=Журнал расчетов…"}));
    QVERIFY(calculation_items.at(2)->isSeparator());
    QCOMPARE(accessible_items(menus[1]->menu()).mid(0, 2), calculation);
    QList<QAction *> chosen_by_letter = calculation_items;
    chosen_by_letter.removeAt(2);
    QCOMPARE(letters(chosen_by_letter), QString());
}

void ShellTest::alt_letters_choose_from_the_menus_data()
{
    QTest::addColumn<QChar>("menu_letter");
    QTest::addColumn<QChar>("item_letter");
    QTest::addColumn<WindowGetter>("shown");

    QTest::newRow("Alt+И, П: help") << QChar(u'И') << QChar(u'П')
                                    << WindowGetter([] { return static_cast<QWidget *>(Form4); });
    QTest::newRow("Alt+И, О: about") << QChar(u'И') << QChar(u'О')
                                     << WindowGetter([] { return static_cast<QWidget *>(Form8); });
    QTest::newRow("Alt+И, Р: password")
        << QChar(u'И') << QChar(u'Р') << WindowGetter([] { return static_cast<QWidget *>(Form2); });
    QTest::newRow("Alt+И, У: the manual")
        << QChar(u'И') << QChar(u'У')
        << WindowGetter([] { return static_cast<QWidget *>(Form_main->manual_window()); });
    QTest::newRow("Alt+Р, Р: input") << QChar(u'Р') << QChar(u'Р')
                                     << WindowGetter([] { return static_cast<QWidget *>(Form20); });
    QTest::newRow("Alt+Р, С: rate table")
        << QChar(u'Р') << QChar(u'С') << WindowGetter([] { return static_cast<QWidget *>(Form3); });
    QTest::newRow("Alt+Р, У: paid taxes") << QChar(
        u'Р') << QChar(u'У') << WindowGetter([] { return static_cast<QWidget *>(paid_taxes_window); });
    QTest::newRow("Alt+Р, Б: table of firms") << QChar(
        u'Р') << QChar(u'Б') << WindowGetter([] { return static_cast<QWidget *>(firm_table_window); });
    QTest::newRow("Alt+Р, Ж: register of cases")
        << QChar(u'Р') << QChar(u'Ж') << WindowGetter([] { return static_cast<QWidget *>(register_window); });
}

// Alt with a menu's letter opens it, the item's letter chooses the item, as
// the keyboard sends Cyrillic letters: the upper-case key code with the
// lower-case text.
void ShellTest::alt_letters_choose_from_the_menus()
{
    QFETCH(QChar, menu_letter);
    QFETCH(QChar, item_letter);
    QFETCH(WindowGetter, shown);

    kit::show(Form_main);
    QVERIFY(QTest::qWaitForWindowActive(Form_main));
    QTest::sendKeyEvent(QTest::Click, Form_main, Qt::Key(menu_letter.unicode()),
        QString(menu_letter.toLower()), Qt::AltModifier);
    auto *bar = control<QMenuBar>(Form_main, "MainMenu1");
    QTRY_VERIFY(bar->activeAction() != nullptr && bar->activeAction()->menu()->isVisible());
    QMenu *menu = bar->activeAction()->menu();
    QTest::sendKeyEvent(
        QTest::Click, menu, Qt::Key(item_letter.unicode()), QString(item_letter.toLower()), Qt::NoModifier);
    QTRY_VERIFY(shown()->isVisible());
    QVERIFY(!menu->isVisible());
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));
}

void ShellTest::missing_password_file_reported_and_start_up_goes_on()
{
    CHECKED(program_.dir().remove(QStringLiteral("persent.txt")));
    program_.recreate();
    QVERIFY(!program_.catcher().texts().isEmpty());
    QCOMPARE(program_.catcher().texts().last(), QStringLiteral("File not found."));
    QCOMPARE(program_.catcher().boxes().last().title, ::program_title());
    QCOMPARE(program_.catcher().boxes().last().icon, QMessageBox::Critical);
    QCOMPARE(shell::window_set().size(), 8);
    for (QWidget *window : shell::window_set())
        QVERIFY(window != nullptr);
}

void ShellTest::start_up_with_data_files_shows_no_message()
{
    QCoreApplication::processEvents();
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));
}

void ShellTest::exit_item_ends_the_event_loop_with_code_0()
{
    kit::show(Form_main);
    QCOMPARE(exit_code_of_event_loop_running([] { control<QAction>(Form_main, "N3")->trigger(); }), 0);
    QVERIFY(!Form_main->isVisible());
}

void ShellTest::failure_in_a_handler_reaches_the_error_box()
{
    guarded([] { throw std::runtime_error("Disk full"); });
    QCOMPARE(program_.catcher().texts(), QStringList({"Disk full."}));
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
