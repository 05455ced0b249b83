#include "access/test1_2.h"

#include "shell/design_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    design::apply(this);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::exit(0);
}
