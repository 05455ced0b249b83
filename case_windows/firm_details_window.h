#pragma once

#include "cases/firm_details.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Реквизиты фирмы": the firm the current case is for. The window edits a
// copy of the case's details: "ОК" (also Enter) checks them and makes them
// the case's, "Отмена", Esc and the frame's close box leave the case's
// details as they were. A dialog that does not block the other windows.
class FirmDetailsWindow : public QDialog {
    Q_OBJECT

public:
    explicit FirmDetailsWindow(QWidget *parent = nullptr);
    ~FirmDetailsWindow() override;

    // The details of the current case.
    const cases::FirmDetails &details() const { return details_; }
    // Makes these the case's details (an opened case's), in the fields too.
    void set_details(const cases::FirmDetails &details);

    // The main menu's "Реквизиты фирмы…": the fields show the case's
    // details, the window comes to the front.
    void open_step();

    void OkClick();
    void CancelClick();

private:
    void build();
    void fill_fields();
    cases::FirmDetails typed() const;
    QLineEdit *field_of(cases::DetailField field) const;

    cases::FirmDetails details_;
    bool built_ = false;
    QLineEdit *name_ = nullptr;
    QLineEdit *inn_ = nullptr;
    QLineEdit *kpp_ = nullptr;
    QLineEdit *period_ = nullptr;
    QLineEdit *inspector_ = nullptr;
    QLineEdit *okved_ = nullptr;
    QLineEdit *region_ = nullptr;
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<FirmDetailsWindow> firm_details_window;
