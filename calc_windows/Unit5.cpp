#include "calc_windows/Unit5.h"

#include "shell/design_window.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}
