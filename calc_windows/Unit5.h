#pragma once

#include "ui_Unit5.h"

#include <QList>
#include <QWidget>

#include <cstddef>

class QLineEdit;

// The output window: the 27 read-only result fields of the tax computation.
class TForm5 : public QWidget, public Ui::TForm5
{
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);

    // Edit1 to Edit27, the field of position 1 first.
    QList<QLineEdit *> result_fields() const;

    void BitBtn4Click(); // "&Просмотр"
    void BitBtn2Click(); // "&Повторить ввод входных данных"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn3Click(); // "Печать"

private:
    void show_result(std::size_t position, double value);
};

extern TForm5 *Form5;
