#pragma once

#include "ui_Unit20.h"

#include <QWidget>

class TForm20 : public QWidget, public Ui::TForm20
{
    Q_OBJECT

public:
    explicit TForm20(QWidget *parent = nullptr);
};

extern TForm20 *Form20;
