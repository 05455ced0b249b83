#pragma once

#include "ui_Unit_m.h"

#include <QWidget>

class TForm2 : public QWidget, public Ui::TForm2
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    // Open step of the main menu's "Пароль".
    void open_step();
};

extern TForm2 *Form2;
