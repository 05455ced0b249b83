#pragma once

#include "calc/indicators.h"
#include "cases/case_file.h"
#include "firm_table/firm_table_model.h"
#include "tables/computed_table.h"
#include "tables/text_encoding.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CurrentCase;
class QAction;
class QCheckBox;
class QComboBox;
namespace case_register {
class ProgramRegister;
}
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace kit {
class WorkerThread;
}

// "Таблица фирм": a table of many firms (a CSV table in any form the batch
// program reads, or a case file) computed row by row as the output window
// computes, in worker threads on every processor while the window stays
// responsive, with a progress bar and "Отмена". The window says which
// columns it reads. The firms are shown in a table whose columns fit the
// window until the user sizes one; it sorts by any column (a click on its
// header, Ctrl+Shift+Up or Ctrl+Shift+Down on the current column, or the
// menu of the header or of the table, also by the menu key) and filters to
// the flagged firms, those with one flag, those whose computation failed,
// the candidates for an audit or those meeting one criterion; Enter or a
// double click opens a firm as the current case. "Сохранить результаты…"
// writes what kalventa-batch writes for the same file with --indicators
// --criteria and the references in force (and --captions when "Названия
// результатов по-русски" is checked): a CSV table, or an XLSX workbook, on
// a thread of its own with its progress and "Отмена".
//
// The work of the window never holds it up, nor the program's end: a table
// that never delivers (a FIFO, a writer that stalls) is read without
// blocking, and "Отмена" or the window's going ends the wait; the window
// waits for its threads a bounded time when it goes. A table that would not
// fit in the memory the process may take is refused before it is read.
// Texts from files (names, headers, warnings) are shown as plain text.
class FirmTableWindow : public QWidget {
    Q_OBJECT

public:
    explicit FirmTableWindow(QWidget *parent = nullptr);
    // Work under way (a computation, a save, a sort) is stopped and waited
    // for, at most kit::work_stop_wait_ms in all.
    ~FirmTableWindow() override;

    // The case a firm of the table becomes when it is opened.
    void set_current_case(CurrentCase *current_case);
    // The register of cases the table is stored in ("Занести в журнал…")
    // and its criteria 2 and 4 are read from.
    void set_register(case_register::ProgramRegister *register_of_cases);

    // The main menu's "Таблица фирм…".
    void open_step();

    // Starts computing a table, in the encoding given or the one its bytes
    // show; the table shown until then stays until the new one is whole. A
    // file that cannot be read as a table is refused in the error box
    // ("Таблица не открыта: ...") and changes nothing; one whose bytes mix
    // encodings is refused with a choice of the encoding to read it in.
    void open_table(const QString &path, std::optional<tables::Encoding> encoding = std::nullopt);
    bool computing() const;
    // Stops the computation or the save under way: the table shown stays,
    // and so does the file a save would have replaced.
    void cancel();

    // Writes the results of the table shown, and returns when they are
    // written. Throws with the message "Результаты не сохранены: ...".
    void save_results(const QString &path);
    // Writes them on a thread of its own: the window answers meanwhile and
    // shows the progress; "Отмена" keeps the old file. A failure is told in
    // the error box once the thread has ended (savingEnded()).
    void start_saving(const QString &path);
    bool saving() const;
    // The name "Сохранить результаты…" offers, in the dialog's folder.
    QString suggested_results_name() const;

    // Opens a shown row (of the model's rows) as the current case.
    void open_row(int row);

    // Stores the table shown in the register of cases, each row its firm's
    // case for the period given, or for its own "Период" without one, and
    // says in a box how many were stored and which rows were not (no valid
    // ИНН or period). Throws with "Таблица в журнал не занесена: ...".
    void store_in_register(const std::optional<std::string> &period);
    // Reads criteria 2 and 4 of the table's firms from the register, on a
    // thread of its own: the firms the register holds are read once and
    // looked up by ИНН. Without a register, every firm has no data.
    void read_register_criteria();
    bool reading_register() const { return register_thread_ != nullptr; }

    const std::shared_ptr<const tables::ComputedTable> &table() const { return model_->table(); }
    FirmTableModel *model() const { return model_; }
    QString table_file() const { return file_; }

    void OpenClick(); // "&Открыть таблицу…"
    void SaveClick(); // "Со&хранить результаты…"
    void CancelClick(); // "Отм&ена"
    void OpenRowClick(); // "Открыть &расчет фирмы"
    void StoreClick(); // "Занести в &журнал…"
    void CloseClick(); // "&Закрыть"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A computation ended: the new table shown, or the old one kept after a
    // refusal or "Отмена".
    void computationEnded();
    // A save on its thread ended: written, refused, or cancelled.
    void savingEnded();
    // Criteria 2 and 4 of the table shown were read from the register (or
    // could not be).
    void registerCriteriaRead();

private:
    struct Computation;
    struct Saving;
    struct RegisterReading;

    void build();
    void show_rates_used(const tables::ComputedTable &table);
    void build_buttons();
    void build_labels();
    void build_filter();
    void build_view();
    void build_sorting_actions();
    void sort_current_column(std::optional<Qt::SortOrder> order);
    void show_sorting_menu(const QPoint &at, bool with_row);
    void fit_columns();
    void connect_controls();
    void lay_out();
    void computation_done();
    void offer_encodings(const Computation &refused);
    void saving_done();
    void show_progress();
    void show_summary();
    void set_computing(bool on);
    void set_saving(bool on);
    void show_work_under_way(bool on, bool measured);
    void stop_work();
    QString dialog_folder() const;
    void register_reading_done();
    void stop_register_reading();

    FirmTableModel *model_;
    CurrentCase *current_case_ = nullptr;
    std::shared_ptr<Computation> computation_;
    std::unique_ptr<kit::WorkerThread> computing_thread_;
    std::shared_ptr<Saving> saving_;
    std::unique_ptr<kit::WorkerThread> saving_thread_;
    case_register::ProgramRegister *register_ = nullptr;
    std::shared_ptr<RegisterReading> register_reading_;
    std::unique_ptr<kit::WorkerThread> register_thread_;
    QTimer *progress_timer_ = nullptr;
    QString file_;
    QString last_saved_;
    // The rate set the table shown was computed with (empty: the window's).
    std::string rate_set_;

    QPushButton *open_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *open_row_ = nullptr;
    QPushButton *store_ = nullptr;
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
    QCheckBox *captions_ = nullptr;
    QLabel *columns_label_ = nullptr;
    QAction *sort_ascending_ = nullptr;
    QAction *sort_descending_ = nullptr;
    QAction *sort_none_ = nullptr;
    QAction *open_row_action_ = nullptr;
    // Each column's width for its texts, and whether the user has sized
    // one: the columns are fitted into the view until then.
    std::vector<int> natural_widths_;
    bool sized_by_user_ = false;
    bool fitting_ = false;
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<FirmTableWindow> firm_table_window;
