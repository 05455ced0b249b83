#include "shell/Unitmenu.h"

#include "ui_Unitmenu.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "case_windows/current_case.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "case_windows/sector_references_window.h"
#include "files/password_file.h"
#include "files/text_line_file.h"
#include "firm_table/firm_table_window.h"
#include "info/Unit4.h"
#include "info/manual_window.h"
#include "info/titul.h"
#include "report/report_window.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

TForm_main *Form_main = nullptr;

TForm_main::TForm_main(QWidget *parent)
    : QMainWindow(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form_main"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm_main::finish_design()
{
    design::apply(this);
    // The drop-down menus are written in the menu bar's font.
    for (QMenu *menu : ui->MainMenu1->findChildren<QMenu *>())
        menu->setFont(ui->MainMenu1->font());
    // F10 opens the first drop-down menu, as on the desktop the program
    // comes from.
    auto *open_menu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(open_menu, &QShortcut::activated, this,
        [this] { ui->MainMenu1->setActiveAction(ui->MainMenu1->actions().value(0)); });

    connect_handler(ui->N9, &QAction::triggered, this, &TForm_main::N9Click);
    connect_handler(ui->N8, &QAction::triggered, this, &TForm_main::N8Click);
    connect_handler(ui->N2, &QAction::triggered, this, &TForm_main::N2Click);
    connect_handler(ui->N3, &QAction::triggered, this, &TForm_main::N3Click);
    connect_handler(ui->N11, &QAction::triggered, this, &TForm_main::N11Click);
    connect_handler(ui->N6, &QAction::triggered, this, &TForm_main::N6Click);
    add_case_items();
    add_manual_item();
}

// The user's manual: after the designed items of "Информация" and a
// separator. F1 opens it in every window once the main menu is there.
void TForm_main::add_manual_item()
{
    ui->N7->addSeparator();
    QAction *manual = ui->N7->addAction(QStringLiteral("Р&уководство…"));
    manual->setObjectName(QStringLiteral("ManualItem"));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    manual->setShortcutContext(Qt::ApplicationShortcut);
    connect_handler(manual, &QAction::triggered, this, &TForm_main::ManualItemClick);
}

// An inspector's cases: after the two designed items and a separator. The
// shortcuts work in every window of the program once the main menu is
// there, that is after the login.
void TForm_main::add_case_items()
{
    struct Item {
        const char *name;
        QString caption;
        QKeySequence shortcut;
        void (TForm_main::*handler)();
    };
    const Item items[] = {
        {"FirmDetailsItem", QStringLiteral("Реквизиты &фирмы…"), {}, &TForm_main::FirmDetailsItemClick},
        {"PaidTaxesItem", QStringLiteral("&Уплаченные налоги…"), {}, &TForm_main::PaidTaxesItemClick},
        {"OpenCaseItem", QStringLiteral("&Открыть расчет…"), QKeySequence(Qt::CTRL | Qt::Key_O),
            &TForm_main::OpenCaseItemClick},
        {"SaveCaseItem", QStringLiteral("Со&хранить расчет…"), QKeySequence(Qt::CTRL | Qt::Key_S),
            &TForm_main::SaveCaseItemClick},
        {"ReportItem", QStringLiteral("О&тчет…"), QKeySequence(Qt::CTRL | Qt::Key_R),
            &TForm_main::ReportItemClick},
        {"SectorReferencesItem", QStringLiteral("Среднеотраслевые &показатели…"), {},
            &TForm_main::SectorReferencesItemClick},
        {"FirmTableItem", QStringLiteral("Та&блица фирм…"), {}, &TForm_main::FirmTableItemClick},
    };
    ui->N5->addSeparator();
    for (const Item &item : items) {
        QAction *action = ui->N5->addAction(item.caption);
        action->setObjectName(QLatin1String(item.name));
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect_handler(action, &QAction::triggered, this, item.handler);
    }
}

TForm_main::~TForm_main() = default;

void TForm_main::FormCreate()
{
    files::TextLineReader password_file(files::password_file_name);
    for (int line = 0; line < 5; ++line)
        password_file.read_line();
    password_file.close();
}

void TForm_main::N9Click()
{
    kit::show(Form4);
}

void TForm_main::N8Click()
{
    kit::show(Form8);
}

void TForm_main::N2Click()
{
    Form2->open_step();
}

void TForm_main::N3Click()
{
    close();
}

void TForm_main::N11Click()
{
    Form20->open_step();
}

void TForm_main::N6Click()
{
    Form3->open_step();
}

void TForm_main::FirmDetailsItemClick()
{
    firm_details_window->open_step();
}

void TForm_main::OpenCaseItemClick()
{
    shell::current_case()->open_chosen(this);
}

void TForm_main::SaveCaseItemClick()
{
    shell::current_case()->save_chosen(this);
}

void TForm_main::ReportItemClick()
{
    report_window->open_step();
}

void TForm_main::SectorReferencesItemClick()
{
    sector_references_window->open_step();
}

void TForm_main::PaidTaxesItemClick()
{
    paid_taxes_window->open_step();
}

void TForm_main::FirmTableItemClick()
{
    firm_table_window->open_step();
}

void TForm_main::ManualItemClick()
{
    // Made when first asked for, a window of its own that goes with the
    // main menu.
    if (manual_window_ == nullptr)
        manual_window_ = new ManualWindow(this);
    manual_window_->open_step();
}

// The main-menu window is the last visible window of a working session:
// closing it, by "Выход" or by the frame's close box, closes the login
// window, which ends the program; a case changed and not saved is offered to
// be saved first, and "Отмена" keeps the program as it is.
void TForm_main::closeEvent(QCloseEvent *event)
{
    if (!case_may_give_way()) {
        event->ignore();
        return;
    }
    event->accept();
    Form1->close();
}

bool TForm_main::case_may_give_way()
{
    CurrentCase *current = shell::current_case();
    return current == nullptr || current->offer_to_save(this);
}
