#pragma once

#include "calc/tax_computation.h"
#include "window_kit/design_on_demand.h"

#include <QWidget>

#include <memory>
namespace Ui {
class TForm20;
}

// The input window: the seven figures of the firm, the input record.
class TForm20 : public QWidget {
    Q_OBJECT

public:
    explicit TForm20(QWidget *parent = nullptr);
    ~TForm20() override;

    // The input record as it stands now, in the order S, pz, n, w, K, y3, y4.
    calc::InputTexts input_texts() const;
    // Puts an input record into the seven fields, as an opened case does.
    void set_input_texts(const calc::InputTexts &texts);

    // Run by the main menu's "Расчет" and the output window's "&Повторить
    // ввод входных данных": the window shown with the focus in "Выручка" and
    // its text selected, so that typing replaces it.
    void open_step();

    // Focuses the input field of index 0 (S) to 6 (y4) with its text selected.
    void select_input(std::size_t index);

    void BitBtn2Click(); // "&Применить"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn3Click(); // "Печать"

private:
    void finish_design();

    kit::DesignOnDemand<Ui::TForm20> ui;
};

extern TForm20 *Form20;
