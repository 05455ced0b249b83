#pragma once

#include "window_kit/design_on_demand.h"

#include <QString>
#include <QWidget>

#include <memory>
namespace Ui {
class TForm4;
}

// The help window: the working instructions, scrollable and read-only.
class TForm4 : public QWidget {
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    void BitBtn1Click();

private:
    void finish_design();

    kit::DesignOnDemand<Ui::TForm4> ui;
};

// The help text as compiled in: its line 4 announces the initial password of
// the shipped password file.
QString help_text();

extern TForm4 *Form4;
