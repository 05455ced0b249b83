#include "access/Unit_m.h"

#include "shell/design_window.h"
#include "shell/window_set.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}

void TForm2::open_step()
{
    shell::show(this);
}
