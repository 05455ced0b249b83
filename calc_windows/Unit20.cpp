#include "calc_windows/Unit20.h"

#include "shell/design_window.h"

TForm20 *Form20 = nullptr;

TForm20::TForm20(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}
