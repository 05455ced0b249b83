#pragma once

#include "ui_titul.h"

#include <QWidget>

class TForm8 : public QWidget, public Ui::TForm8
{
    Q_OBJECT

public:
    explicit TForm8(QWidget *parent = nullptr);
};

extern TForm8 *Form8;
