#include "access/Unit_m.h"

#include "ui_Unit_m.h"

#include "files/password_file.h"
#include "files/text_line_file.h"
#include "splash/splash_picture.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

TForm2 *Form2 = nullptr;

namespace {

// The unedited field shows as many mask characters as this, whatever the
// length of the stored password.
constexpr int mask_length = 8;

// Keys that clear the unedited field: it holds no text, so only the mask
// disappears and the empty field counts as typed.
bool clears_field(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->matches(QKeySequence::Cut)
        || key->matches(QKeySequence::DeleteEndOfLine) || key->matches(QKeySequence::DeleteStartOfWord)
        || key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteCompleteLine);
}

// The mask of an unedited field: as many mask characters as fit in the
// field, at most mask_length, so that it never shows cut.
QString fitting_mask(const QLineEdit *field)
{
    const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.rect = field->rect();
    frame.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
    const QMargins margins = field->textMargins();
    // Qt keeps two pixels of the text area free on each side.
    const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field).width()
        - margins.left() - margins.right() - 4;
    const QFontMetrics metrics(field->font());
    int count = mask_length;
    while (count > 1 && metrics.horizontalAdvance(QString(count, mask)) > room)
        --count;
    return QString(count, mask);
}

} // namespace

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form2"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm2::finish_design()
{
    design::apply(this);

    // The mask of the unedited field looks like typed masked text.
    QPalette palette = ui->Edit5->palette();
    palette.setColor(QPalette::PlaceholderText, palette.color(QPalette::Text));
    ui->Edit5->setPalette(palette);
    ui->Edit5->installEventFilter(this);
    show_field_unedited();

    connect(ui->Edit5, &QLineEdit::textEdited, this, [this] { mark_field_edited(); });
    connect(ui->Edit5, &QLineEdit::returnPressed, ui->BitBtn1, &QAbstractButton::click);
    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    kit::close_on_escape(this);
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    files::TextLineReader splash_text(splash::text_file_name);
    while (!splash_text.at_end())
        splash_text.read_line();
    splash_text.close();

    files::TextLineReader password_file(files::password_file_name);
    for (int line = 0; line < 5; ++line)
        password_file.read_line();
    password_file.close();
}

void TForm2::open_step()
{
    read_password();
    show_field_unedited();
    kit::show(this);
}

void TForm2::BitBtn1Click()
{
    if (edited_)
        store_password(ui->Edit5->text());
    close();
}

std::string TForm2::read_password() const
{
    return files::read_password();
}

void TForm2::store_password(const QString &typed) const
{
    files::save_password(typed.toStdString(), file_ops_);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit5 && !edited_ && event->type() == QEvent::KeyPress
        && clears_field(static_cast<QKeyEvent *>(event)))
        mark_field_edited();
    return QWidget::eventFilter(watched, event);
}

void TForm2::show_field_unedited()
{
    ui->Edit5->clear();
    ui->Edit5->setPlaceholderText(fitting_mask(ui->Edit5));
    ui->Edit5->setFocus();
    edited_ = false;
}

void TForm2::mark_field_edited()
{
    edited_ = true;
    ui->Edit5->setPlaceholderText(QString());
}
