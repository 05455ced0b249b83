#include "calc_windows/Unit3.h"

#include "info/window_printing.h"
#include "shell/design_window.h"
#include "shell/error_box.h"
#include "shell/window_set.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);

    connect_handler(BitBtn3, &QPushButton::clicked, this, &TForm3::BitBtn3Click);
    connect_handler(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect_handler(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
}

void TForm3::open_step()
{
    set_rates_read_only(true);
    shell::show(this);
}

QList<QLineEdit *> TForm3::rate_fields() const
{
    return {Edit1, Edit2, Edit3, Edit4,  Edit5,  Edit6, Edit7,
            Edit8, Edit9, Edit10, Edit11, Edit12, Edit13};
}

calc::RateTexts TForm3::rate_texts() const
{
    calc::RateTexts texts;
    const QList<QLineEdit *> fields = rate_fields();
    for (qsizetype i = 0; i < fields.size(); ++i)
        texts.at(static_cast<std::size_t>(i)) = fields[i]->text().toStdString();
    return texts;
}

void TForm3::set_rates_read_only(bool read_only)
{
    for (QLineEdit *field : rate_fields())
        field->setReadOnly(read_only);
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

// This window's row of the printing routine: its outer size while printing
// and afterwards; the rates are read-only after a print.
constexpr QSize print_size(665, 315);
constexpr QSize size_after_printing(665, 370);

} // namespace

void TForm3::BitBtn2Click()
{
    info::print_window_routine(this, Panel1, info::PrintGeometry{print_size, size_after_printing, rate_fields()});
}
