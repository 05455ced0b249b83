#include "controls.h"
#include "event_loop.h"
#include "window_set_fixture.h"

#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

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
    void outer_size_mapping();
    void window_icon_is_the_program_icon();
    void qt_texts_are_russian_data();
    void qt_texts_are_russian();
    void message_box_shows_its_whole_title();
    void f10_opens_the_first_menu();

    void window_set_in_creation_order_data();
    void window_set_in_creation_order();
    void only_login_window_visible_at_start();
    void menus_hold_their_items();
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

void ShellTest::menus_hold_their_items()
{
    const QList<QAction *> menus = control<QMenuBar>(Form_main, "MainMenu1")->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(
        control<QMenuBar>(Form_main, "MainMenu1")->palette().color(QPalette::Window), design::menu_colour());
    QCOMPARE(menus[0]->text(), QStringLiteral("      Информация     "));
    QCOMPARE(menus[1]->text(), QStringLiteral("Расчет налоговых платежей"));

    auto captions = [](QMenu *menu) {
        QStringList result;
        for (QAction *item : menu->actions())
            result << item->objectName() + QLatin1Char('=') + item->text();
        return result;
    };
    QCOMPARE(captions(menus[0]->menu()),
        QStringList({"N9=Порядок работы", "N8=О программе", "N2=Пароль", "N3=Выход"}));
    // The case items follow the two designed items after a separator.
    QCOMPARE(captions(menus[1]->menu()),
        QStringList({"N11=Расчет", "N6=Справочник ставок", "=", "FirmDetailsItem=Реквизиты &фирмы…",
            "OpenCaseItem=&Открыть расчет…", "SaveCaseItem=Со&хранить расчет…", "ReportItem=О&тчет…",
            "SectorAveragesItem=Среднеотраслевые &показатели…"}));
    QVERIFY(menus[1]->menu()->actions().at(2)->isSeparator());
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
