#include "info/Unit4.h"

#include "shell/design_window.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}
