#include "calc_windows/Unit20.h"

#include "calc_windows/Unit5.h"
#include "info/window_printing.h"
#include "shell/design_window.h"
#include "shell/error_box.h"
#include "shell/window_set.h"

TForm20 *Form20 = nullptr;

TForm20::TForm20(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);

    connect_handler(BitBtn2, &QPushButton::clicked, this, &TForm20::BitBtn2Click);
    connect_handler(BitBtn1, &QPushButton::clicked, this, &TForm20::BitBtn1Click);
    connect_handler(BitBtn3, &QPushButton::clicked, this, &TForm20::BitBtn3Click);
}

calc::InputTexts TForm20::input_texts() const
{
    return {Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString(),
            Edit4->text().toStdString(), Edit5->text().toStdString(), Edit6->text().toStdString(),
            Edit7->text().toStdString()};
}

// Passes the user on to the output window; nothing is computed until its
// "&Просмотр" is pressed.
void TForm20::BitBtn2Click()
{
    close();
    shell::show(Form5);
}

void TForm20::BitBtn1Click()
{
    close();
}

namespace {

// This window's row of the printing routine: its outer size while printing
// and afterwards; no field changes its mode.
constexpr QSize print_size(235, 325);
constexpr QSize size_after_printing(255, 415);

} // namespace

void TForm20::BitBtn3Click()
{
    info::print_window_routine(this, Panel1, info::PrintGeometry{print_size, size_after_printing, {}});
}
