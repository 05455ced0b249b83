#pragma once

#include "ui_test1_2.h"

#include <QWidget>

class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

protected:
    // Closing the login window, visible or not, ends the program.
    void closeEvent(QCloseEvent *event) override;
};

extern TForm1 *Form1;
