#pragma once

#include "calc/paid_taxes.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;

// "Уплаченные налоги": the taxes the firm actually paid for the case's
// period, from its declarations, beside which the report puts the model's
// figures. Each may stay empty; numbers as Russians type them (digit groups,
// a decimal comma). "ОК" (also Enter) checks them and makes them the case's;
// "Отмена", Esc and the close box leave the case's as they were. A dialog
// that does not block the other windows.
class PaidTaxesWindow : public QDialog {
    Q_OBJECT

public:
    using PaidTexts = std::array<std::string, calc::paid_tax_count>;

    explicit PaidTaxesWindow(QWidget *parent = nullptr);
    ~PaidTaxesWindow() override;

    // The paid taxes of the current case, as typed.
    const PaidTexts &paid() const { return paid_; }
    // Makes these the case's (an opened case's), in the fields too.
    void set_paid(const PaidTexts &paid);

    // The main menu's "Уплаченные налоги…".
    void open_step();

    void OkClick();
    void CancelClick();

private:
    void build();
    void fill_fields();

    PaidTexts paid_;
    bool built_ = false;
    std::array<QLineEdit *, calc::paid_tax_count> fields_{};
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<PaidTaxesWindow> paid_taxes_window;
