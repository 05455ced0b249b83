#pragma once

#include "calc/tax_computation.h"
#include "window_kit/design_on_demand.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLineEdit;
namespace Ui {
class TForm3;
}

// The rate table window: the thirteen rates ст.1 to ст.13, read-only until
// "&Редактировать" unlocks them.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // Run by the main menu's "Справочник ставок": the rates read-only,
    // then the window shown.
    void open_step();

    // The rate table as it stands now, whatever the window's mode or visibility.
    calc::RateTexts rate_texts() const;
    // Puts a rate table into the thirteen fields, as an opened case does;
    // the rates keep their mode.
    void set_rate_texts(const calc::RateTexts &texts);

    // Edit1 to Edit13, ст.1 first.
    QList<QLineEdit *> rate_fields() const;

    // Focuses the rate field of index 0 (ст.1) to 12 (ст.13) with its text
    // selected; the rates keep their mode.
    void select_rate(std::size_t index);

    void BitBtn3Click(); // "&Редактировать"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn2Click(); // "Печать"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void set_rates_read_only(bool read_only);
    void watch_typing_into_read_only_rates();

    void finish_design();

    kit::DesignOnDemand<Ui::TForm3> ui;
};

extern TForm3 *Form3;
