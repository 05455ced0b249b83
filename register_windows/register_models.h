#pragma once

#include "case_register/case_register.h"
#include "cases/case_figures.h"
#include "criteria/period_criteria.h"

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <vector>

// A firm of the register with everything the register window shows of it:
// its history (the latest revision of each period and code of reason,
// oldest first), what each stored case computes to, the criteria over the
// periods as they stood at each, and over them all.
struct FirmPeriods {
    case_register::FirmSummary summary;
    std::vector<case_register::StoredCase> history;
    std::vector<cases::CaseFigures> figures;
    std::vector<criteria::PeriodCriteria> by_period;

    // The firm of a history (of one taxpayer number, not empty), without
    // the figures.
    static FirmPeriods of(std::vector<case_register::StoredCase> history);
    // Computes the figures and the criteria by period, unless they are
    // there. Throws case_register::RegisterError as StoredCase::as_case()
    // does.
    void compute_figures();

    // A column's title: the period, and the code of reason where the period
    // has more than one.
    QString column_title(std::size_t k) const;
};

// The firms a search found, one row each, with the columns of
// `kalventa-register firms`: "ИНН", "Наименование", "Периодов", "Последний
// период", "Критерий 2", "Критерий 4", "Критериев".
class FirmListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit FirmListModel(QObject *parent = nullptr);

    void set_firms(std::vector<FirmPeriods> firms);
    const std::vector<FirmPeriods> &firms() const { return firms_; }
    // A firm of the list, to compute its figures; the list keeps it where it
    // is until set_firms().
    FirmPeriods &firm(std::size_t row) { return firms_[row]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<FirmPeriods> firms_;
    std::vector<std::vector<QString>> rows_;
    std::vector<QString> header_;
};

// A firm's periods side by side: a column for each stored case, oldest
// first; a row for each figure (the seven inputs, the key results, the
// burdens, the profitability, the wages, the criteria of each period and
// criteria 2 and 4 as they stood at it, the revision). Each cell is the
// text the register holds, or the figure computed from its case as the
// output tables write numbers.
class PeriodsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // What a row shows.
    enum class Kind {
        input,
        result,
        comparable_burden,
        actual_burden,
        sector_burden,
        profitability,
        sector_profitability,
        sector_wage,
        criterion,
        losses,
        growth,
        revision,
        saved
    };
    struct Row {
        Kind kind;
        // The input (0 to 6), the result's position (1 to 27), the
        // criterion's index among criteria::single_period_numbers.
        std::size_t which = 0;
        QString name;
    };

    explicit PeriodsModel(QObject *parent = nullptr);

    void set_firm(const FirmPeriods *firm);
    const FirmPeriods *firm() const { return firm_; }
    static const std::vector<Row> &rows();
    // The row of a kind (and input, position or criterion); -1 for none.
    static int row_of(Kind kind, std::size_t which = 0);
    // A cell's text.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const FirmPeriods *firm_ = nullptr;
};

// The numbers the charts draw, for each of a firm's columns: nothing where
// the case does not give it.
struct ChartFigures {
    std::vector<std::optional<double>> comparable_burden;
    std::vector<std::optional<double>> actual_burden;
    std::vector<std::optional<double>> sector_burden;
    std::vector<std::optional<double>> wage;
    std::vector<std::optional<double>> sector_wage;

    static ChartFigures of(const FirmPeriods &firm);
};

// The text of a model's cells, as a spreadsheet takes it when pasted: the
// column headers, then a line for each row headed by its name, fields
// between tabs. Only the rows and columns between the given bounds.
QString tab_separated(
    const QAbstractItemModel &model, int first_row, int last_row, int first_column, int last_column);
