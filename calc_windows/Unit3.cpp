#include "calc_windows/Unit3.h"

#include "ui_Unit3.h"

#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

#include <QAccessible>
#include <QKeyEvent>

TForm3 *Form3 = nullptr;

namespace {

// A key that would change a field's text if the field could be typed into.
bool edits_text(const QKeyEvent *key)
{
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste)
        || key->matches(QKeySequence::Cut))
        return true;
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    return plain && !key->text().isEmpty() && key->text().front().isPrint();
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form3"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm3::finish_design()
{
    design::apply(this);

    connect_handler(ui->BitBtn3, &QPushButton::clicked, this, &TForm3::BitBtn3Click);
    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect_handler(ui->BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    kit::close_on_escape(this);
    watch_typing_into_read_only_rates();
}

// The hint, on the free row between the rates and the buttons, waits for
// a user who types into a read-only rate.
void TForm3::watch_typing_into_read_only_rates()
{
    ui->ReadOnlyHint->hide();
    for (QLineEdit *field : rate_fields())
        field->installEventFilter(this);
}

// Typing into a read-only rate shows the hint, once: it stays until the
// rates are unlocked or the window is opened again.
bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field != nullptr && field->isReadOnly() && event->type() == QEvent::KeyPress
        && edits_text(static_cast<QKeyEvent *>(event)) && !ui->ReadOnlyHint->isVisible()) {
        ui->ReadOnlyHint->show();
        QAccessibleEvent shown(ui->ReadOnlyHint, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
    return QWidget::eventFilter(watched, event);
}

TForm3::~TForm3() = default;

void TForm3::open_step()
{
    set_rates_read_only(true);
    ui->ReadOnlyHint->hide();
    kit::show(this);
}

QList<QLineEdit *> TForm3::rate_fields() const
{
    return {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9,
        ui->Edit10, ui->Edit11, ui->Edit12, ui->Edit13};
}

calc::RateTexts TForm3::rate_texts() const
{
    calc::RateTexts texts;
    const QList<QLineEdit *> fields = rate_fields();
    for (qsizetype i = 0; i < fields.size(); ++i)
        texts.at(static_cast<std::size_t>(i)) = fields[i]->text().toStdString();
    return texts;
}

void TForm3::set_rate_texts(const calc::RateTexts &texts)
{
    const QList<QLineEdit *> fields = rate_fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        fields[i]->setText(QString::fromStdString(texts.at(static_cast<std::size_t>(i))));
        fields[i]->setCursorPosition(0);
    }
}

void TForm3::set_rates_read_only(bool read_only)
{
    for (QLineEdit *field : rate_fields())
        field->setReadOnly(read_only);
}

void TForm3::select_rate(std::size_t index)
{
    QLineEdit *field = rate_fields().at(static_cast<qsizetype>(index));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Unlocks the rates; they lose the read-only look, and the hint, if shown,
// has done its work.
void TForm3::BitBtn3Click()
{
    set_rates_read_only(false);
    ui->ReadOnlyHint->hide();
}

void TForm3::BitBtn1Click()
{
    close();
}

namespace {

// This window's print geometry: its outer size while printing
// and afterwards; the rates are read-only after a print.
constexpr QSize print_size(665, 315);
constexpr QSize size_after_printing(665, 370);

} // namespace

// The picture shows the rates, not the hint.
void TForm3::BitBtn2Click()
{
    ui->ReadOnlyHint->hide();
    kit::print_window_routine(
        this, ui->Panel1, kit::PrintGeometry{print_size, size_after_printing, rate_fields()});
}
