#pragma once

#include "ui_Unitmenu.h"

#include <QMainWindow>

class TForm_main : public QMainWindow, public Ui::TForm_main
{
    Q_OBJECT

public:
    explicit TForm_main(QWidget *parent = nullptr);

    // Creation step: reads the first five lines of the password file, so
    // that a missing or unreadable file is reported at start-up.
    void FormCreate();

    void N9Click();
    void N8Click();
    void N2Click();
    void N3Click();
    void N11Click();
    void N6Click();

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern TForm_main *Form_main;
