#pragma once

#include "tables/sector_references.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QTableWidget;

// "Среднеотраслевые показатели": the inspector's table of sector references,
// a row per year, kind of activity (ОКВЭД) and region, which every case and
// every firm of a table is compared with. The program ships no values: the
// inspector imports them from a CSV or types them from the tax service's and
// the statistics service's publications, which the window names. "ОК"
// checks the rows, keeps them in the user's settings folder and puts them in
// force; "Отмена", Esc and the close box change nothing. A dialog that does
// not block the other windows.
class SectorReferencesWindow : public QDialog {
    Q_OBJECT

public:
    explicit SectorReferencesWindow(QWidget *parent = nullptr);
    ~SectorReferencesWindow() override;

    // The references in force: those kept in the settings folder, read when
    // first needed (an earlier version's averages become their one row). A
    // file that cannot be read is reported once in the error box and counts
    // as holding none.
    const tables::SectorReferenceTable &references();
    // The same, for a computation on another thread.
    std::shared_ptr<const tables::SectorReferenceTable> shared_references();
    // Puts these in force and keeps them in the settings folder. Throws with
    // the message for the error box ("Среднеотраслевые показатели не
    // сохранены: ...") and changes nothing when they cannot be kept.
    void set_references(const tables::SectorReferenceTable &references);

    // Adds the rows of a CSV file (any form kalventa-batch reads) to the rows
    // shown: a row of a year, code and region shown already replaces it.
    // Nothing is kept until "ОК". Throws with the message for the error box.
    void import_file(const QString &path);

    // The main menu's "Среднеотраслевые показатели…".
    void open_step();

    void ImportClick(); // "&Импорт из CSV…"
    void AddRowClick(); // "&Добавить строку"
    void RemoveRowClick(); // "&Удалить строку"
    void OkClick();
    void CancelClick();

private:
    void build();
    void show_rows(const tables::SectorReferenceTable &rows);
    tables::SectorReferenceTable shown_rows() const;
    void select_cell(int row, int column);

    std::shared_ptr<const tables::SectorReferenceTable> references_;
    bool built_ = false;
    QTableWidget *table_ = nullptr;
    QLabel *kept_in_ = nullptr;
    QString last_import_;
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<SectorReferencesWindow> sector_references_window;
