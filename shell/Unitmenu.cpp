#include "shell/Unitmenu.h"

#include "ui_Unitmenu.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "files/password_file.h"
#include "files/text_line_file.h"
#include "info/Unit4.h"
#include "info/titul.h"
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

// The main-menu window is the last visible window of a working session:
// closing it, by "Выход" or by the frame's close box, closes the login
// window, which ends the program.
void TForm_main::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form1->close();
}
