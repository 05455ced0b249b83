#pragma once

#include "ui_Unit3.h"

#include <QWidget>

class TForm3 : public QWidget, public Ui::TForm3
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);

    // Open step of the main menu's "Справочник ставок".
    void open_step();
};

extern TForm3 *Form3;
