#pragma once

#include "cases/firm_details.h"
#include "tables/computed_table.h"

#include <QAbstractTableModel>
#include <QDeadlineTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {
class WorkerThread;
}

// The rows of a computed table of firms as the table window shows them:
// the carried columns that name the firm (those that are no input or rate),
// the revenue, the tax burden (position 26), the comparable tax burden, the
// profitability (position 27), the flags, remarks on figures a firm cannot
// have, the actual tax burden (where the table has paid taxes), the criteria
// of the tax service and how many are met, the row of references each firm
// was compared with, and the error with its explanation in Russian. Blank
// rows are left out. The figures are those of the output window and the
// saved results, written as the report writes them (digit groups, the
// decimal comma); nothing is computed when the view scrolls, sorts or
// filters: the model reads what the table keeps.
// Texts from the table (headers, names, messages) are plain text: a tooltip
// that shows one is escaped.
//
// A large table is sorted on a thread of its own: the view shows the rows
// in their old order, the pointer shows that work is under way, and the new
// order takes their place once it is ready. A filter keeps the order sorted.
class FirmTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Which rows are shown: all; those with a flag; those with one flag;
    // those whose computation failed; the candidates for an audit (a
    // criterion met); those that meet one criterion.
    enum class RowFilter {
        all,
        flagged,
        flag_burden,
        flag_wage,
        flag_loss,
        failed,
        candidates,
        criterion_1,
        criterion_3,
        criterion_5,
        criterion_7,
        criterion_11
    };

    // Tables with more rows than this are sorted on a thread of their own.
    static constexpr std::size_t sorted_in_place_rows = 100000;

    explicit FirmTableModel(QObject *parent = nullptr);
    // A sort under way is stopped and waited for (a bounded wait).
    ~FirmTableModel() override;

    // Shows a table (nothing for none), in its own order, with the filter
    // kept.
    void set_table(std::shared_ptr<const tables::ComputedTable> table);
    const std::shared_ptr<const tables::ComputedTable> &table() const { return table_; }

    void set_filter(RowFilter filter);
    RowFilter filter() const { return filter_; }

    // The table's index of a shown row.
    std::size_t table_row(int row) const { return shown_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Numbers sort by value, texts alphabetically (digits within them by
    // value); a row without the figure comes last either way. Rows alike
    // keep the table's order. A large table is sorted on a thread of its
    // own (sorting() until sorted()). A column below 0 puts the rows back
    // in the table's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool sorting() const { return sort_job_ != nullptr; }
    // Stops a sort under way, for the window that goes: it waits at most
    // until the deadline.
    void stop_sorting(QDeadlineTimer deadline);

signals:
    // A sort has put the rows in their new order.
    void sorted();

private:
    enum class Kind {
        carried,
        revenue,
        burden,
        comparable_burden,
        profitability,
        flags,
        remarks,
        actual_burden,
        criterion,
        criteria_met,
        reference,
        error
    };
    struct Column {
        Column() = default;
        Column(Kind of_kind, std::size_t in_field, QString named, cases::Month month = {})
            : kind(of_kind)
            , field(in_field)
            , header(std::move(named))
            , today(month)
        {
        }

        Kind kind = Kind::carried;
        // For a carried column, its place in the table's rows; for a
        // criterion, its index among the criteria.
        std::size_t field = 0;
        QString header;
        // For the remarks, the month a period after which is remarked.
        cases::Month today;
    };

    struct SortJob;

    void fill_shown();
    bool passes(const tables::RowResult &result) const;
    void sort_in_background(std::shared_ptr<SortJob> job);
    void sort_done(const std::shared_ptr<SortJob> &job);
    void show_order(std::vector<std::uint32_t> order);
    void drop_sort_job();
    QString text(std::size_t row, const Column &column) const;
    static QString text_of(const tables::ComputedTable &table, std::size_t row, const Column &column);
    static std::optional<double> number_of(
        const tables::ComputedTable &table, std::size_t row, const Column &column);
    // The table's rows in the order of a column: empty when cancelled.
    static std::vector<std::uint32_t> sorted_order(const tables::ComputedTable &table, const Column &column,
        bool descending, const std::atomic<bool> &cancel);

    std::shared_ptr<const tables::ComputedTable> table_;
    std::vector<Column> columns_;
    // The table's indexes of its rows in the order sorted (the table's own
    // before a sort), and of the rows shown, in that order.
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> shown_;
    std::shared_ptr<SortJob> sort_job_;
    std::unique_ptr<kit::WorkerThread> sort_thread_;
    RowFilter filter_ = RowFilter::all;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};
