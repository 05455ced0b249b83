#include "calc_windows/Unit20.h"

#include "ui_Unit20.h"

#include "calc_windows/Unit5.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

#include <QLineEdit>

#include <array>

TForm20 *Form20 = nullptr;

TForm20::TForm20(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form20"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm20::finish_design()
{
    design::apply(this);

    connect_handler(ui->BitBtn2, &QPushButton::clicked, this, &TForm20::BitBtn2Click);
    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm20::BitBtn1Click);
    connect_handler(ui->BitBtn3, &QPushButton::clicked, this, &TForm20::BitBtn3Click);
    kit::close_on_escape(this);
}

TForm20::~TForm20() = default;

calc::InputTexts TForm20::input_texts() const
{
    return {ui->Edit1->text().toStdString(), ui->Edit2->text().toStdString(), ui->Edit3->text().toStdString(),
        ui->Edit4->text().toStdString(), ui->Edit5->text().toStdString(), ui->Edit6->text().toStdString(),
        ui->Edit7->text().toStdString()};
}

void TForm20::open_step()
{
    kit::show(this);
    select_input(0);
}

void TForm20::set_input_texts(const calc::InputTexts &texts)
{
    const std::array<QLineEdit *, calc::input_count> fields{
        ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7};
    for (std::size_t i = 0; i < calc::input_count; ++i) {
        fields[i]->setText(QString::fromStdString(texts[i]));
        fields[i]->setCursorPosition(0);
    }
}

void TForm20::select_input(std::size_t index)
{
    const std::array<QLineEdit *, calc::input_count> fields{
        ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7};
    QLineEdit *field = fields.at(index);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Passes the user on to the output window; nothing is computed until its
// "&Просмотр" is pressed.
void TForm20::BitBtn2Click()
{
    close();
    Form5->open_step();
}

void TForm20::BitBtn1Click()
{
    close();
}

namespace {

// This window's print geometry: its outer size while printing
// and afterwards; no field changes its mode.
constexpr QSize print_size(235, 325);
constexpr QSize size_after_printing(255, 415);

} // namespace

void TForm20::BitBtn3Click()
{
    kit::print_window_routine(this, ui->Panel1, kit::PrintGeometry{print_size, size_after_printing, {}});
}
