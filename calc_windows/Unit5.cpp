#include "calc_windows/Unit5.h"

#include "calc/number_text.h"
#include "calc/tax_computation.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "info/window_printing.h"
#include "shell/design_window.h"
#include "shell/error_box.h"
#include "shell/window_set.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);

    connect_handler(BitBtn4, &QPushButton::clicked, this, &TForm5::BitBtn4Click);
    connect_handler(BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
    connect_handler(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connect_handler(BitBtn3, &QPushButton::clicked, this, &TForm5::BitBtn3Click);
}

QList<QLineEdit *> TForm5::result_fields() const
{
    return {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,
            Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18,
            Edit19, Edit20, Edit21, Edit22, Edit23, Edit24, Edit25, Edit26, Edit27};
}

// Each quantity is shown the moment it is computed: when the computation
// stops on an error, the positions before it already show their new texts.
void TForm5::BitBtn4Click()
{
    calc::compute(Form20->input_texts(), Form3->rate_texts(),
                  [this](std::size_t position, double value) { show_result(position, value); });
}

void TForm5::show_result(std::size_t position, double value)
{
    QLineEdit *field = result_fields().at(static_cast<qsizetype>(position - 1));
    field->setText(QString::fromStdString(calc::format_number(value)));
}

void TForm5::BitBtn2Click()
{
    close();
    shell::show(Form20);
}

void TForm5::BitBtn1Click()
{
    close();
}

namespace {

// This window's row of the printing routine: its outer size while printing
// and afterwards; the result fields are read-only after a print.
constexpr QSize print_size(740, 465);
constexpr QSize size_after_printing(745, 515);

} // namespace

void TForm5::BitBtn3Click()
{
    info::print_window_routine(this, Panel1, info::PrintGeometry{print_size, size_after_printing, result_fields()});
}
