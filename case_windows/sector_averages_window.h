#pragma once

#include "cases/sector_references.h"
#include "window_kit/design_on_demand.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

// "Среднеотраслевые показатели": the sector's averages the current case is
// compared with. The program ships no values: the inspector types them from
// the tax service's yearly publication, which the window names. "ОК" checks
// them, keeps them in the user's settings folder for the next runs and
// makes them the case's; "Отмена", Esc and the close box change nothing. A
// dialog that does not block the other windows.
class SectorAveragesWindow : public QDialog {
    Q_OBJECT

public:
    explicit SectorAveragesWindow(QWidget *parent = nullptr);
    ~SectorAveragesWindow() override;

    // The references of the current case: those of an opened case that held
    // them, else those kept in the settings folder, read when first needed.
    // A settings file that cannot be read is reported once in the error box
    // and counts as holding none.
    const cases::SectorReferences &references();
    // Makes these the case's references (an opened case's), without keeping
    // them in the settings folder.
    void set_references(const cases::SectorReferences &references);

    // The main menu's "Среднеотраслевые показатели…".
    void open_step();

    void OkClick();
    void CancelClick();

private:
    void build();
    void fill_fields();
    QLineEdit *field_of(cases::ReferenceField field) const;

    cases::SectorReferences references_;
    bool loaded_ = false;
    bool built_ = false;
    QLineEdit *year_ = nullptr;
    QLineEdit *burden_ = nullptr;
    QLineEdit *wage_ = nullptr;
    QLabel *kept_in_ = nullptr;
    kit::FirstPolishWatcher watcher_;
};

extern SectorAveragesWindow *sector_averages_window;
