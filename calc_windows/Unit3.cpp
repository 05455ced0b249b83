#include "calc_windows/Unit3.h"

#include "shell/design_window.h"
#include "shell/window_set.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}

void TForm3::open_step()
{
    shell::show(this);
}
