#pragma once

#include "window_kit/design_on_demand.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;

#include <memory>

// The credit lines of the about window, by the name of the label that shows
// each: deployment content compiled in from the build settings.
using AboutCredits = QMap<QString, QString>;
AboutCredits shipped_credits();
namespace Ui {
class TForm8;
}

// The about window: the credits, the picture and the program's version.
class TForm8 : public QWidget {
    Q_OBJECT

public:
    explicit TForm8(QWidget *parent = nullptr);
    ~TForm8() override;

    // Puts each credit line into its label; a label grows to the width of a
    // line longer than the design left room for.
    void show_credits(const AboutCredits &credits);

    void BitBtn1Click();

private:
    QList<QLabel *> credit_labels() const;

    void finish_design();

    kit::DesignOnDemand<Ui::TForm8> ui;
};

extern TForm8 *Form8;
