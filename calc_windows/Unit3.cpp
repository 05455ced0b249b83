#include "calc_windows/Unit3.h"

#include "ui_Unit3.h"

#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

TForm3 *Form3 = nullptr;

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
}

TForm3::~TForm3() = default;

void TForm3::open_step()
{
    set_rates_read_only(true);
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

// Unlocks the rates; the window gives no other sign of the mode.
void TForm3::BitBtn3Click()
{
    set_rates_read_only(false);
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

void TForm3::BitBtn2Click()
{
    kit::print_window_routine(
        this, ui->Panel1, kit::PrintGeometry{print_size, size_after_printing, rate_fields()});
}
