#pragma once

#include "window_kit/design_on_demand.h"

#include <QMainWindow>

#include <memory>

class ManualWindow;
namespace Ui {
class TForm_main;
}

// The main-menu window: after the login, the one window from which every
// function of the program is reached ("Информация", "Расчет налоговых
// платежей"). Closing it ends the program.
class TForm_main : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm_main(QWidget *parent = nullptr);
    ~TForm_main() override;

    // Runs while the window set is created: reads the first five lines of the password file, so
    // that a missing or unreadable file is reported at start-up.
    void FormCreate();

    void N9Click();
    void N8Click();
    void N2Click();
    void N3Click();
    void N11Click();
    void N6Click();

    // The case items after the designed ones in "Расчет налоговых платежей".
    void FirmDetailsItemClick(); // "Реквизиты фирмы…"
    void OpenCaseItemClick(); // "Открыть расчет…", Ctrl+O
    void SaveCaseItemClick(); // "Сохранить расчет…", Ctrl+S
    void ReportItemClick(); // "Отчет…", Ctrl+R
    void PaidTaxesItemClick(); // "Уплаченные налоги…"
    void SectorReferencesItemClick(); // "Среднеотраслевые показатели…"
    void FirmTableItemClick(); // "Таблица фирм…"

    // The item after the designed ones in "Информация": "Руководство…", F1.
    void ManualItemClick();
    // The user's manual window, once it has been asked for.
    ManualWindow *manual_window() const { return manual_window_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Whether the current case may give way to the end of the program: asks
    // about changes not saved.
    bool case_may_give_way();
    void finish_design();
    void add_case_items();
    void add_manual_item();

    kit::DesignOnDemand<Ui::TForm_main, QMainWindow> ui;
    ManualWindow *manual_window_ = nullptr;
};

extern TForm_main *Form_main;
