#pragma once

#include "criteria/answer.h"
#include "tables/computed_table.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <vector>

// A firm's criteria 2 and 4 over the periods the register of cases holds
// for it.
struct PeriodAnswers {
    criteria::Answer losses = criteria::Answer::no_data;
    criteria::Answer growth = criteria::Answer::no_data;

    std::size_t met() const
    {
        return (losses == criteria::Answer::yes ? 1 : 0) + (growth == criteria::Answer::yes ? 1 : 0);
    }
};

// The rows of a computed table of firms as the table window shows them:
// the carried columns that name the firm (those that are no input or rate),
// the revenue, the tax burden (position 26), the comparable tax burden, the
// profitability (position 27), the flags, the actual tax burden (where the
// table has paid taxes), the criteria of the tax service and how many are
// met, the row of references each firm was compared with, and the error.
// Blank rows are left out. The figures are the output window's texts; nothing is computed when
// the view scrolls, sorts or filters: the model reads what the table keeps.
class FirmTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Which rows are shown: all; those with a flag; those whose computation
    // failed; the candidates for an audit (a criterion met); those that meet
    // one criterion.
    enum class RowFilter {
        all,
        flagged,
        failed,
        candidates,
        criterion_1,
        criterion_3,
        criterion_5,
        criterion_7,
        criterion_11
    };

    explicit FirmTableModel(QObject *parent = nullptr);
    ~FirmTableModel() override;

    // Shows a table (nothing for none), in its own order, with the filter
    // kept.
    void set_table(std::shared_ptr<const tables::ComputedTable> table);
    const std::shared_ptr<const tables::ComputedTable> &table() const { return table_; }

    void set_filter(RowFilter filter);
    RowFilter filter() const { return filter_; }

    // Criteria 2 and 4 from the register, for each row of the table shown
    // (in the table's order), shown in "Критерий 2" and "Критерий 4" and
    // counted in "Критериев"; until they are given those columns are empty.
    void set_period_answers(std::shared_ptr<const std::vector<PeriodAnswers>> answers);
    bool has_period_answers() const { return period_answers_ != nullptr; }
    // How many criteria a row of the table meets: those of its period, and
    // criteria 2 and 4 once they are known.
    std::size_t criteria_met(std::size_t row) const;

    // The table's index of a shown row.
    std::size_t table_row(int row) const { return shown_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Numbers sort by value, texts alphabetically (digits within them by
    // value); a row without the figure comes last either way. Rows alike
    // keep the table's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    enum class Kind {
        carried,
        revenue,
        burden,
        comparable_burden,
        profitability,
        flags,
        actual_burden,
        criterion,
        period_criterion,
        criteria_met,
        reference,
        error
    };
    struct Column {
        Kind kind;
        // For a carried column, its place in the table's rows; for a
        // criterion, its index among the criteria; for a criterion over
        // periods, 0 for criterion 2 and 1 for criterion 4.
        std::size_t field = 0;
        QString header;
    };

    void fill_shown();
    bool passes(std::size_t row) const;
    QString period_answer_text(std::size_t row, std::size_t which) const;
    void apply_sort();
    QString text(std::size_t row, const Column &column) const;
    std::optional<double> number(std::size_t row, const Column &column) const;

    std::shared_ptr<const tables::ComputedTable> table_;
    std::vector<Column> columns_;
    // The table's indexes of the rows shown, in the order shown.
    std::vector<std::uint32_t> shown_;
    RowFilter filter_ = RowFilter::all;
    std::shared_ptr<const std::vector<PeriodAnswers>> period_answers_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};
