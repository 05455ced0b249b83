#pragma once

#include "window_kit/design_on_demand.h"

#include <QList>
#include <QWidget>

#include <cstddef>
#include <memory>

class QLineEdit;
namespace Ui {
class TForm5;
}

// The output window: the 27 read-only result fields of the tax computation.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    // Edit1 to Edit27, the field of position 1 first.
    QList<QLineEdit *> result_fields() const;

    // Run by the input window's "&Применить": the window shown with the
    // focus on "&Просмотр", so that Enter computes.
    void open_step();

    // Computes the case the input and rate table windows hold and shows its
    // results, each the moment it is computed: what "&Просмотр" does.
    void compute();

    void BitBtn4Click(); // "&Просмотр"
    void BitBtn2Click(); // "&Повторить ввод входных данных"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn3Click(); // "Печать"

private:
    void show_result(std::size_t position, double value);
    void show_refused_field(std::size_t field_index);
    // Empties the result fields after position last_written (0: all of them).
    void empty_results_after(std::size_t last_written);

    void finish_design();

    kit::DesignOnDemand<Ui::TForm5> ui;
};

extern TForm5 *Form5;
