#pragma once

#include "calc/indicators.h"
#include "cases/case_file.h"
#include "firm_table/firm_table_model.h"
#include "tables/computed_table.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CurrentCase;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

// "Таблица фирм": a table of many firms (a CSV table in any form the batch
// program reads, or a case file) computed row by row as the output window
// computes, in worker threads on every processor while the window stays
// responsive, with a progress bar and "Отмена". The firms are shown in a
// table that sorts by any column and filters to the flagged firms or those
// whose computation failed; Enter or a double click opens a firm as the
// current case. "Сохранить результаты…" writes what kalventa-batch writes
// for the same file with --indicators (and the sector's averages, when they
// are set): a CSV table, or an XLSX workbook.
class FirmTableWindow : public QWidget {
    Q_OBJECT

public:
    explicit FirmTableWindow(QWidget *parent = nullptr);
    // A computation under way is cancelled and waited for.
    ~FirmTableWindow() override;

    // The case a firm of the table becomes when it is opened.
    void set_current_case(CurrentCase *current_case);

    // The main menu's "Таблица фирм…".
    void open_step();

    // Starts computing a table; the table shown until then stays until the
    // new one is whole. A file that cannot be read as a table is refused in
    // the error box ("Таблица не открыта: ...") and changes nothing.
    void open_table(const QString &path);
    bool computing() const { return thread_ != nullptr; }
    // Stops the computation under way: the table shown stays.
    void cancel();

    // Writes the results of the table shown. Throws with the message
    // "Результаты не сохранены: ...".
    void save_results(const QString &path);

    // Opens a shown row (of the model's rows) as the current case.
    void open_row(int row);

    const std::shared_ptr<const tables::ComputedTable> &table() const { return model_->table(); }
    FirmTableModel *model() const { return model_; }
    QString table_file() const { return file_; }

    void OpenClick(); // "&Открыть таблицу…"
    void SaveClick(); // "Со&хранить результаты…"
    void CancelClick(); // "Отм&ена"
    void OpenRowClick(); // "Открыть &расчет фирмы"
    void CloseClick(); // "&Закрыть"

signals:
    // A computation ended: the new table shown, or the old one kept after a
    // refusal or "Отмена".
    void computationEnded();

private:
    struct Computation;

    void build();
    void show_rates_used(const tables::ComputedTable &table);
    void build_buttons();
    void build_labels();
    void build_filter();
    void build_view();
    void connect_controls();
    void lay_out();
    void computation_done();
    void show_progress();
    void show_summary();
    void set_computing(bool on);
    QString dialog_folder() const;

    FirmTableModel *model_;
    CurrentCase *current_case_ = nullptr;
    std::unique_ptr<Computation> computation_;
    QThread *thread_ = nullptr;
    QTimer *progress_timer_ = nullptr;
    QString file_;
    QString last_saved_;
    // The rate set the table shown was computed with (empty: the window's).
    std::string rate_set_;

    QPushButton *open_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *open_row_ = nullptr;
    QPushButton *close_ = nullptr;
    QLabel *file_label_ = nullptr;
    QLabel *rates_label_ = nullptr;
    QLabel *references_label_ = nullptr;
    QLabel *summary_ = nullptr;
    QLabel *warnings_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *filter_caption_ = nullptr;
    QComboBox *filter_ = nullptr;
    QTableView *view_ = nullptr;
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<FirmTableWindow> firm_table_window;
