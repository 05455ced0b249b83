#pragma once

#include "ui_Unit4.h"

#include <QString>
#include <QWidget>

// The help window: the working instructions, scrollable and read-only.
class TForm4 : public QWidget, public Ui::TForm4
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);

    void BitBtn1Click();
};

// The help text as compiled in: its line 4 announces the initial password of
// the shipped password file.
QString help_text();

extern TForm4 *Form4;
