#pragma once

#include "ui_Unit20.h"

#include "calc/tax_computation.h"

#include <QWidget>

// The input window: the seven figures of the firm, the input record.
class TForm20 : public QWidget, public Ui::TForm20
{
    Q_OBJECT

public:
    explicit TForm20(QWidget *parent = nullptr);

    // The input record as it stands now, in the order S, pz, n, w, K, y3, y4.
    calc::InputTexts input_texts() const;

    void BitBtn2Click(); // "&Применить"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn3Click(); // "Печать"
};

extern TForm20 *Form20;
