#include "shell/window_set.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_register/program_register.h"
#include "case_windows/current_case.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "case_windows/sector_references_window.h"
#include "cases/program_settings.h"
#include "cases/sector_references.h"
#include "firm_table/firm_table_window.h"
#include "info/Unit4.h"
#include "info/titul.h"
#include "register_windows/case_storing.h"
#include "register_windows/register_window.h"
#include "report/report_window.h"
#include "shell/Unitmenu.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_on_demand.h"
#include "window_kit/window_operations.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

namespace shell {

namespace {

CurrentCase *the_current_case = nullptr;
// The register of cases the windows share, opened when first used.
case_register::ProgramRegister *the_register = nullptr;

// Qt's own texts (the fields' context menus, standard buttons) in Russian,
// from Qt's translations folder. Without the file they stay as Qt has them.
void load_qt_translation()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The register of cases the windows share, made (not opened) with the
// window set: the case is stored in it whenever it is saved. The history
// window, the table of firms (its criteria over periods, a table stored as
// a period) and the report (criteria 2 and 4) are given it when made.
void connect_register()
{
    the_register = new case_register::ProgramRegister(cases::default_settings_file());
    new CaseStoring(the_current_case, the_register, the_current_case);
}

} // namespace

void prepare_application()
{
    QApplication::setStyle(design::create_style());
    QApplication::setPalette(QPalette(design::button_face()));
    design::install_font_substitutes();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kalventa_icon.png")));
    load_qt_translation();
    // Hidden windows keep their texts; only closing the login window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

namespace {

// The windows built in code, beside the eight designed ones: each is made
// the first time it is used (the main menu opens them, after the login),
// then given what it needs. A new window joins with one line here.
void make_windows_on_demand()
{
    // The case keeps the details and paid taxes as they stand when their
    // windows are first shown, to tell whether the user changed them.
    kit::make_on_demand(
        firm_details_window, [](FirmDetailsWindow &window) { the_current_case->watch_part(&window); });
    kit::make_on_demand(
        paid_taxes_window, [](PaidTaxesWindow &window) { the_current_case->watch_part(&window); });
    kit::make_on_demand(sector_references_window);
    kit::make_on_demand(report_window, [](ReportWindow &window) {
        window.set_current_case(current_case());
        window.set_register(the_register);
    });
    // A firm of the table becomes the current case; the table is compared
    // with the references in force.
    kit::make_on_demand(firm_table_window, [](FirmTableWindow &window) {
        window.set_current_case(current_case());
        window.set_register(the_register);
    });
    kit::make_on_demand(register_window, [](RegisterWindow &window) {
        window.set_current_case(current_case());
        window.set_register(the_register);
    });
}

} // namespace

void create_window_set()
{
    Form1 = new TForm1;
    Form2 = new TForm2;
    guarded([] { Form2->FormCreate(); });
    Form4 = new TForm4;
    Form8 = new TForm8;
    Form_main = new TForm_main;
    guarded([] { Form_main->FormCreate(); });
    // The window set wires the login window to the main menu: the login
    // window knows nothing of the windows above it.
    QObject::connect(Form1, &TForm1::passed, Form_main, [] { kit::show(Form_main); });
    Form20 = new TForm20;
    Form3 = new TForm3;
    Form5 = new TForm5;
    // Made before the input and rate table windows are first shown, so that
    // it knows whether the user changes them; it asks for the windows made
    // on first use only when it needs what they hold.
    the_current_case = new CurrentCase({[] { return firm_details_window.get(); }, Form20, Form3, Form5,
        [] { return paid_taxes_window.get(); }, [] { return sector_references_window.get(); }});
    connect_register();
    make_windows_on_demand();
}

CurrentCase *current_case()
{
    return the_current_case;
}

QList<QWidget *> window_set()
{
    return {Form1, Form2, Form4, Form8, Form_main, Form20, Form3, Form5};
}

QList<QWidget *> case_windows()
{
    return kit::windows_made_on_demand();
}

void open_case_after_login(const QString &path)
{
    // After the main menu is shown (connected before), once.
    QObject::connect(
        Form1, &TForm1::passed, Form_main, [path] { guarded([&path] { current_case()->open(path); }); },
        Qt::SingleShotConnection);
}

void destroy_window_set()
{
    kit::destroy_windows_on_demand();
    delete the_current_case;
    the_current_case = nullptr;
    delete the_register;
    the_register = nullptr;
    const QList<QWidget *> windows = window_set();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        delete *it;
    Form1 = nullptr;
    Form2 = nullptr;
    Form4 = nullptr;
    Form8 = nullptr;
    Form_main = nullptr;
    Form20 = nullptr;
    Form3 = nullptr;
    Form5 = nullptr;
}

QWidget *main_window()
{
    return Form1;
}

} // namespace shell
