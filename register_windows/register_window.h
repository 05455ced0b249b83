#pragma once

#include "register_windows/register_models.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/window_on_demand.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class CurrentCase;
class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace case_register {
class ProgramRegister;
}

// "Журнал расчетов": the register of cases. A search by ИНН (its first
// digits) or by name finds the firms, listed with their periods and
// criteria over periods; the firm chosen shows its periods side by side (a
// column each: the inputs, the key results, the burdens, the wages, the
// criteria of each period), its criteria 2, 3 and 4 over the periods with
// the months each year has, and two charts: the comparable and actual tax
// burden against the sector's, and the average wage against the sector's.
// "Открыть расчет" makes a period the current case; "Экспорт…" writes the
// firm's history as `kalventa-register history` writes it (CSV) or as a
// workbook (XLSX); "Подключение…" sets the register's address.
class RegisterWindow : public QWidget {
    Q_OBJECT

public:
    explicit RegisterWindow(QWidget *parent = nullptr);
    ~RegisterWindow() override;

    void set_current_case(CurrentCase *current_case);
    void set_register(case_register::ProgramRegister *register_of_cases);

    // The main menu's "Журнал расчетов…": the window comes to the front,
    // reading the register again when something was stored since; the
    // first time, with the current firm looked for when it has an ИНН.
    void open_step();

    // Looks for firms; the first found is shown. At most `limit` firms
    // (codes of reason apart) are listed.
    void search(const QString &text);
    // Shows a firm of the list (a row of the firm list).
    void show_firm(int row);
    // The firm shown; null for none.
    const FirmPeriods *shown_firm() const { return periods_model_->firm(); }

    // Makes a column of the periods the current case, once the case at hand,
    // when changed and not saved, has been offered to be saved.
    void open_period(int column);
    // Writes the history of the firm shown: CSV, or XLSX for a name that
    // ends so. Throws with "История не сохранена: ...".
    void export_history(const QString &path);

    FirmListModel *firm_model() const { return firm_model_; }
    PeriodsModel *periods_model() const { return periods_model_; }

    static constexpr std::size_t search_limit = 100;

    void SearchClick(); // "&Найти"
    void OpenPeriodClick(); // "&Открыть расчет"
    void ExportClick(); // "&Экспорт…"
    void AddressClick(); // "&Подключение…"
    void CloseClick(); // "&Закрыть"

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void build_views();
    void lay_out();
    void show_address();
    void show_criteria();
    void show_charts();
    void read_again_if_changed();
    void copy_selection(QTableView *view);
    QString dialog_folder() const;

    CurrentCase *current_case_ = nullptr;
    case_register::ProgramRegister *register_ = nullptr;
    FirmListModel *firm_model_;
    PeriodsModel *periods_model_;
    QString last_search_;
    std::optional<std::uint64_t> read_at_;
    QString last_export_;
    // The current firm the window last looked for.
    std::string case_inn_;

    QLabel *search_caption_ = nullptr;
    QLineEdit *search_field_ = nullptr;
    QPushButton *search_button_ = nullptr;
    QLabel *address_label_ = nullptr;
    QLabel *found_label_ = nullptr;
    QTableView *firm_view_ = nullptr;
    QLabel *firm_label_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QTableView *periods_view_ = nullptr;
    QTableWidget *criteria_view_ = nullptr;
    QLabel *months_label_ = nullptr;
    QChartView *burden_chart_ = nullptr;
    QChartView *wage_chart_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *export_ = nullptr;
    QPushButton *address_ = nullptr;
    QPushButton *close_ = nullptr;
    kit::FirstPolishWatcher watcher_;
};

extern kit::WindowOnDemand<RegisterWindow> register_window;
