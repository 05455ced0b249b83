#include "modal_catcher.h"
#include "test_environment.h"

#include "ui_Unit20.h"
#include "ui_Unit3.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"
#include "ui_Unit_m.h"
#include "ui_Unitmenu.h"
#include "ui_test1_2.h"
#include "ui_titul.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "info/Unit4.h"
#include "info/titul.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/window_operations.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <functional>
#include <memory>

// The windows build their controls when they are first shown. What a user or
// a screen reader meets there must be what the window's design holds, as if
// it had been built at start-up: the same controls, texts, places, accessible
// names and keyboard focus order.

namespace {

QString text_of(const QObject *object)
{
    if (const auto *label = qobject_cast<const QLabel *>(object))
        return label->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(object))
        return field->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->text();
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->text();
    return {};
}

// One line per control: name, kind, text, accessible name, place.
QStringList controls_of(const QWidget *window, const QStringList &filled_by_the_program)
{
    QStringList lines;
    QObjectList objects;
    for (QObject *object : window->findChildren<QObject *>())
        if (object->isWidgetType() || qobject_cast<QAction *>(object))
            objects << object;
    for (const QObject *object : objects) {
        if (object->objectName().isEmpty() || object->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString line = object->objectName() + u' ' + QString::fromLatin1(object->metaObject()->className());
        if (!filled_by_the_program.contains(object->objectName()))
            line += QStringLiteral(" text=") + text_of(object);
        if (const auto *widget = qobject_cast<const QWidget *>(object)) {
            line += QStringLiteral(" accessible=") + widget->accessibleName();
            if (!filled_by_the_program.contains(object->objectName())) {
                const QRect place = widget->geometry();
                line += QStringLiteral(" at=%1,%2,%3x%4")
                            .arg(place.x())
                            .arg(place.y())
                            .arg(place.width())
                            .arg(place.height());
            }
        }
        lines << line;
    }
    lines.sort();
    return lines;
}

// The controls that take the keyboard focus, in the order Tab visits them.
QStringList focus_order_of(QWidget *window)
{
    QStringList order;
    QWidget *widget = window;
    do {
        widget = widget->nextInFocusChain();
        if (widget != window && widget->focusPolicy() & Qt::TabFocus
            && !widget->objectName().startsWith(QLatin1String("qt_")))
            order << widget->objectName();
    } while (widget != window && order.size() < 200);
    return order;
}

struct Reference {
    std::unique_ptr<QWidget> window;
    std::shared_ptr<void> ui;
};

// The window's design built the way every window was built at start-up
// before: the generated setupUi, then the design's fonts, colours and sizes.
template <typename Ui, typename Window = QWidget> Reference built_at_once()
{
    auto window = std::make_unique<Window>();
    auto ui = std::make_shared<Ui>();
    ui->setupUi(window.get());
    design::apply(window.get());
    return {std::move(window), ui};
}

using ReferenceBuilder = std::function<Reference()>;
using LiveWindow = std::function<QWidget *()>;

} // namespace

Q_DECLARE_METATYPE(ReferenceBuilder)
Q_DECLARE_METATYPE(LiveWindow)

class FirstShowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void cleanup() { shell::destroy_window_set(); }

    void window_built_on_first_show_matches_its_design_data();
    void window_built_on_first_show_matches_its_design();
    void creation_steps_report_in_order_before_any_window_data();
    void creation_steps_report_in_order_before_any_window();
};

void FirstShowTest::window_built_on_first_show_matches_its_design_data()
{
    QTest::addColumn<LiveWindow>("live");
    QTest::addColumn<ReferenceBuilder>("reference");
    QTest::addColumn<QStringList>("filled_by_the_program");
    // Controls the program adds beside the design's (tested with the
    // features they belong to).
    QTest::addColumn<QStringList>("added_by_the_program");

    const QStringList credits = {"Label3", "Label1", "Label2", "Label8", "Label9", "Label13", "Label12"};
    QTest::newRow("login") << LiveWindow([] { return static_cast<QWidget *>(Form1); })
                           << ReferenceBuilder(built_at_once<Ui::TForm1>)
                           << QStringList{"Label4", "Label5", "Label6", "Label7", "label8", "Label9",
                                  "Label10", "Image1", "Edit3"}
                           << QStringList{};
    QTest::newRow("password") << LiveWindow([] { return static_cast<QWidget *>(Form2); })
                              << ReferenceBuilder(built_at_once<Ui::TForm2>) << QStringList{"Edit5"}
                              << QStringList{};
    QTest::newRow("help") << LiveWindow([] { return static_cast<QWidget *>(Form4); })
                          << ReferenceBuilder(built_at_once<Ui::TForm4>) << QStringList{"Memo1"}
                          << QStringList{};
    QTest::newRow("about") << LiveWindow([] { return static_cast<QWidget *>(Form8); })
                           << ReferenceBuilder(built_at_once<Ui::TForm8>) << credits << QStringList{};
    QTest::newRow("main menu") << LiveWindow([] { return static_cast<QWidget *>(Form_main); })
                               << ReferenceBuilder(built_at_once<Ui::TForm_main, QMainWindow>)
                               << QStringList{}
                               << QStringList{"FirmDetailsItem", "PaidTaxesItem", "OpenCaseItem",
                                      "SaveCaseItem", "ReportItem", "SectorReferencesItem", "FirmTableItem",
                                      "ManualItem"};
    QTest::newRow("input") << LiveWindow([] { return static_cast<QWidget *>(Form20); })
                           << ReferenceBuilder(built_at_once<Ui::TForm20>) << QStringList{} << QStringList{};
    // Beside the design: the rate sets and the line about ст.1.
    QTest::newRow("rate table") << LiveWindow([] { return static_cast<QWidget *>(Form3); })
                                << ReferenceBuilder(built_at_once<Ui::TForm3>) << QStringList{}
                                << QStringList{"RateSetLabel", "RateSetChoice", "SaveSetButton",
                                       "RemoveSetButton", "VatNote"};
    QTest::newRow("output") << LiveWindow([] { return static_cast<QWidget *>(Form5); })
                            << ReferenceBuilder(built_at_once<Ui::TForm5>) << QStringList{} << QStringList{};
}

void FirstShowTest::window_built_on_first_show_matches_its_design()
{
    QFETCH(LiveWindow, live);
    QFETCH(ReferenceBuilder, reference);
    QFETCH(QStringList, filled_by_the_program);
    QFETCH(QStringList, added_by_the_program);

    WorkingDirectory dir;
    ModalCatcher catcher;
    shell::create_window_set();
    QWidget *window = live();
    QVERIFY(window != Form1 ? window->findChildren<QWidget *>().isEmpty() : true);

    kit::show(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const Reference designed = reference();
    designed.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(designed.window.get()));

    QCOMPARE(window->windowTitle(), designed.window->windowTitle());
    QCOMPARE(design::outer_size(window), design::outer_size(designed.window.get()));
    QStringList live_controls = controls_of(window, filled_by_the_program);
    live_controls.removeIf([&added_by_the_program](const QString &line) {
        return added_by_the_program.contains(line.section(u' ', 0, 0));
    });
    QCOMPARE(live_controls, controls_of(designed.window.get(), filled_by_the_program));
    QStringList live_order = focus_order_of(window);
    live_order.removeIf(
        [&added_by_the_program](const QString &name) { return added_by_the_program.contains(name); });
    QCOMPARE(live_order, focus_order_of(designed.window.get()));
}

void FirstShowTest::creation_steps_report_in_order_before_any_window_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("messages");

    const QString not_found = QStringLiteral("File not found.");
    QTest::newRow("all data files") << WorkingDirectory::shipped_files() << QStringList{};
    QTest::newRow("no splash text") << QStringList{"persent.txt", "textart.bmp"} << QStringList{not_found};
    QTest::newRow("no password file")
        << QStringList{"topozn.txt", "textart.bmp"} << QStringList{not_found, not_found};
    QTest::newRow("no data files") << QStringList{} << QStringList{not_found, not_found};
}

// The password window's FormCreate runs second and the main-menu
// window's fifth; each reports its failure at once, before the login window
// is shown.
void FirstShowTest::creation_steps_report_in_order_before_any_window()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, messages);

    WorkingDirectory dir(files);
    ModalCatcher catcher;
    QStringList visible_when_reported;
    catcher.on_box([&visible_when_reported](QMessageBox *) {
        for (QWidget *window : shell::window_set())
            if (window != nullptr && window->isVisible())
                visible_when_reported << window->objectName();
    });
    shell::create_window_set();
    QCOMPARE(catcher.texts(), messages);
    QVERIFY2(visible_when_reported.isEmpty(), qPrintable(visible_when_reported.join(u' ')));
}

QTEST_MAIN(FirstShowTest)
#include "tst_first_show.moc"
