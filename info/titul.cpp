#include "info/titul.h"

#include "shell/design_window.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}
