#pragma once

#include "ui_titul.h"

#include <QMap>
#include <QString>
#include <QWidget>

// The credit lines of the about window, by the name of the label that shows
// each: deployment content compiled in from the build settings.
using AboutCredits = QMap<QString, QString>;
AboutCredits shipped_credits();

// The about window: the credits, the picture and the program's version.
class TForm8 : public QWidget, public Ui::TForm8
{
    Q_OBJECT

public:
    explicit TForm8(QWidget *parent = nullptr);

    // Puts each credit line into its label; a label grows to the width of a
    // line longer than the design left room for.
    void show_credits(const AboutCredits &credits);

    void BitBtn1Click();

private:
    QList<QLabel *> credit_labels() const;
};

extern TForm8 *Form8;
