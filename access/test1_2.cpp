#include "access/test1_2.h"

#include "ui_test1_2.h"

#include "access/Unit_m.h"
#include "files/io_error.h"
#include "files/password_file.h"
#include "splash/splash_picture.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

TForm1 *Form1 = nullptr;

namespace {

// The outer size of the window while the password is entered.
constexpr QSize entry_outer_size(280, 130);
// Each splash line shows at most this many characters.
constexpr std::size_t splash_line_length = 100;

void set_text_colour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Widens a widget to end `margin` pixels before its window's right edge.
void stretch_to_right_edge(QWidget *widget, int margin)
{
    widget->resize(widget->parentWidget()->width() - widget->x() - margin, widget->height());
}

void hide_and_empty(QLabel *label)
{
    label->hide();
    label->clear();
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    design::apply(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    design::set_background(ui->Panel1, design::desktop_colour());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(QStyle::alignedRect(
            Qt::LeftToRight, Qt::AlignCenter, design::outer_size(this), screen->availableGeometry())
                 .topLeft());
    // The focus starts on "Вход": Enter leads to the password rather than
    // ending the program.
    ui->BitBtn2->setFocus();

    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect_handler(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect_handler(ui->Edit3, &QLineEdit::returnPressed, this, &TForm1::BitBtn1Click);
}

TForm1::~TForm1() = default;

// FormActivate belongs to the window's first display. It is queued,
// so that it runs once the window is up, and it runs only once: closing a
// message box or coming back from another application does not repeat it.
void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!activated_)
        QMetaObject::invokeMethod(this, &TForm1::activate_once, Qt::QueuedConnection);
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_)
        QMetaObject::invokeMethod(this, &TForm1::activate_once, Qt::QueuedConnection);
}

void TForm1::activate_once()
{
    if (activated_)
        return;
    activated_ = true;
    guarded([this] { FormActivate(); });
}

void TForm1::FormActivate()
{
    hide_and_empty(ui->Label4);
    stretch_to_right_edge(ui->Label4, 5);
    hide_and_empty(ui->label8);
    stretch_to_right_edge(ui->label8, 5);
    ui->Label5->hide();
    ui->Label7->show();
    stretch_to_right_edge(ui->Label7, 30);
    button_mode_ = exit_mode;
    set_text_colour(ui->Label6, Qt::black);

    stored_password_ = Form2->read_password();

    // Without the splash text file there is no splash; its absence has been
    // reported at start-up already.
    try {
        splash_text_.open(splash::text_file_name);
    } catch (const files::IoError &) {
        return;
    }
    show_splash();
}

void TForm1::show_splash()
{
    ui->Image1->show();
    const QImage picture = splash::load_picture(splash::picture_file_name);
    ui->Image1->setGeometry(
        0, ui->Label6->y() - 8, splash::shown_width(picture.width()), splash::shown_height(picture.height()));
    const QSize visible(width() - ui->Image1->x(), height() - ui->Image1->y());
    ui->Image1->setPixmap(
        QPixmap::fromImage(splash::stretched_visible_part(picture, ui->Image1->size(), visible)));

    design::set_background(ui->Panel1, Qt::black);
    design::set_background(this, Qt::black);
    for (QLabel *label : {ui->Label6, ui->Label7}) {
        hide_and_empty(label);
        stretch_to_right_edge(label, 5);
    }

    // The lines lie beneath the button bar, which hides them.
    show_splash_line(ui->label8, 312, 2);
    show_splash_line(ui->Label9, 328, 2);
    show_splash_line(ui->Label10, 344, 15);
}

void TForm1::show_splash_line(QLabel *label, int top, int left)
{
    const std::string line = splash_text_.read_line(splash_line_length);
    label->move(left, top);
    label->show();
    design::set_background(label, Qt::black);
    set_text_colour(label, Qt::white);
    // A line of a data file: shown as the characters it holds.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(line));
}

void TForm1::BitBtn2Click()
{
    setFixedSize(design::client_size_for_outer(entry_outer_size));
    ui->Label6->show();
    set_text_colour(ui->Label6, Qt::white);
    ui->Label6->move(ui->Label6->x(), 20);
    setWindowTitle(QStringLiteral("Введите пароль :    "));
    ui->Edit3->show();
    ui->Edit3->clear();
    ui->Edit3->move(70, 15);
    ui->BitBtn1->setText(QStringLiteral("ОК"));
    button_mode_ = entry_mode;
    ui->Edit3->setFocus();
}

void TForm1::BitBtn1Click()
{
    switch (button_mode_) {
    case exit_mode:
        close();
        break;
    case entry_mode:
        check_password();
        break;
    default:
        break;
    }
}

void TForm1::check_password()
{
    const QString typed = ui->Edit3->text();
    if (!stored_password_ || !files::password_matches(*stored_password_, typed.toStdString())) {
        show_plain_message(QStringLiteral("Пароль неверен"));
        // The next attempt replaces the refused text rather than adding to it.
        ui->Edit3->setFocus(Qt::OtherFocusReason);
        ui->Edit3->selectAll();
        return;
    }
    pass_on(typed);
}

void TForm1::pass_on(const QString &typed)
{
    // A plain or outdated stored line is replaced by a fresh hash where the
    // file can be written. Where it cannot, the login stands all the same,
    // silently, and the line stays as it was.
    if (files::password_needs_upgrade(*stored_password_)) {
        try {
            Form2->store_password(typed);
        } catch (const std::exception &) {
        }
    }

    ui->Edit3->clear();
    ui->Edit3->hide();
    if (splash_text_.is_open())
        splash_text_.close();
    hide();
    button_mode_ = done_mode;
    emit passed();
}

// The button bar is docked to the bottom of the window, full width.
void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ui->Panel1->setGeometry(0, height() - ui->Panel1->height(), width(), ui->Panel1->height());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::exit(0);
}
