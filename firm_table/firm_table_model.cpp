#include "firm_table/firm_table_model.h"

#include "calc/indicators.h"
#include "calc/number_text.h"
#include "calc/paid_taxes.h"
#include "cases/plausibility.h"
#include "criteria/risk_criteria.h"
#include "tables/number_fields.h"
#include "window_kit/error_explanation.h"
#include "window_kit/plain_window.h"
#include "window_kit/worker_thread.h"

#include <QCollator>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>
#include <thread>

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool failed(const tables::RowResult &result)
{
    return result.outcome == tables::RowOutcome::Stopped || result.outcome == tables::RowOutcome::Refused;
}

// The positions of the results the table shows.
constexpr std::size_t burden_position = 26;
constexpr std::size_t profitability_position = 27;

// A figure as the report writes it: digit groups, the decimal comma.
QString document_text(std::string_view number_text)
{
    return QString::fromStdString(calc::document_number_text(number_text));
}

// A row's error, and under a message of the program's own (the
// computation's, in English) the line in Russian that says what happened
// and at which result.
QString error_text(const tables::RowResult &result)
{
    QString text = QString::fromStdString(result.error);
    std::string_view message = result.error;
    if (!message.empty() && message.back() == '.')
        message.remove_suffix(1);
    kit::ErrorPlace place;
    if (result.outcome == tables::RowOutcome::Stopped)
        place.position = result.results.delivered + 1;
    const std::string explanation = kit::error_explanation(message, place);
    if (!explanation.empty())
        text += u'\n' + QString::fromStdString(explanation);
    return text;
}

std::optional<double> delivered(const tables::RowResult &result, std::size_t position)
{
    if (result.results.delivered < position)
        return std::nullopt;
    return result.results.values[position - 1];
}

// Criterion 2 (0) or 4 (1) of a row, as the register gives it.
criteria::Answer period_answer(const std::vector<PeriodAnswers> *answers, std::size_t row, std::size_t which)
{
    if (answers == nullptr)
        return criteria::Answer::no_data;
    return which == 0 ? (*answers)[row].losses : (*answers)[row].growth;
}

std::size_t met_count(
    const tables::RowResult &result, const std::vector<PeriodAnswers> *answers, std::size_t row)
{
    return result.criteria_met() + (answers != nullptr ? (*answers)[row].met() : 0);
}

} // namespace

FirmTableModel::FirmTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// A sort on a thread of its own: what it sorts, and what came of it.
struct FirmTableModel::SortJob {
    std::shared_ptr<const tables::ComputedTable> table;
    std::shared_ptr<const std::vector<PeriodAnswers>> answers;
    Column column;
    int column_index = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    std::atomic<bool> cancel{false};
    // Empty until done, and when cancelled or out of memory.
    std::vector<std::uint32_t> sorted;
};

FirmTableModel::~FirmTableModel()
{
    stop_sorting(QDeadlineTimer(kit::work_stop_wait_ms));
}

void FirmTableModel::stop_sorting(QDeadlineTimer deadline)
{
    if (sort_job_)
        sort_job_->cancel = true;
    if (sort_thread_)
        sort_thread_->finish_within(deadline);
    drop_sort_job();
}

// Forgets the sort under way (its thread is told to stop, and its result
// is dropped), and gives the pointer back.
void FirmTableModel::drop_sort_job()
{
    if (!sort_job_)
        return;
    sort_job_->cancel = true;
    sort_job_.reset();
    // Owned until it ends: a thread is never destroyed while it runs.
    if (sort_thread_ && !sort_thread_->running())
        sort_thread_.reset();
    QGuiApplication::restoreOverrideCursor();
}

void FirmTableModel::set_table(std::shared_ptr<const tables::ComputedTable> table)
{
    drop_sort_job();
    beginResetModel();
    table_ = std::move(table);
    period_answers_.reset();
    columns_.clear();
    sort_column_ = -1;
    order_.clear();
    if (table_) {
        for (const auto &carried : table_->layout().carried)
            if (!carried.named)
                columns_.push_back({Kind::carried, carried.column, QString::fromStdString(carried.header)});
        columns_.push_back({Kind::revenue, 0, QStringLiteral("Выручка")});
        columns_.push_back({Kind::burden, 0, QStringLiteral("Налоговое бремя, %")});
        columns_.push_back({Kind::comparable_burden, 0, from_utf8(calc::comparable_burden_name)});
        columns_.push_back({Kind::profitability, 0, QStringLiteral("Рентабельность, %")});
        columns_.push_back({Kind::flags, 0, QStringLiteral("Признаки")});
        columns_.push_back({Kind::remarks, 0, QStringLiteral("Замечания"), cases::this_month()});
        if (table_->layout().criteria) {
            if (table_->layout().actual_burden)
                columns_.push_back({Kind::actual_burden, 0, from_utf8(calc::actual_burden_name)});
            for (std::size_t k = 0; k < criteria::single_period_numbers.size(); ++k) {
                const int number = criteria::single_period_numbers[k];
                columns_.push_back(
                    {Kind::criterion, k, QString::fromStdString(criteria::criterion_column(number))});
                // Criteria 2 and 4, from the register, in their places.
                if (number == 1 || number == 3)
                    columns_.push_back({Kind::period_criterion, number == 1 ? 0U : 1U,
                        QString::fromStdString(criteria::criterion_column(number + 1))});
            }
            columns_.push_back({Kind::criteria_met, 0, from_utf8(criteria::met_count_column)});
            columns_.push_back({Kind::reference, 0, from_utf8(tables::reference_row_column)});
        }
        columns_.push_back({Kind::error, 0, from_utf8(tables::error_column)});
        order_.resize(table_->size());
        std::iota(order_.begin(), order_.end(), 0U);
    }
    fill_shown();
    endResetModel();
}

void FirmTableModel::set_filter(RowFilter filter)
{
    if (filter == filter_)
        return;
    beginResetModel();
    filter_ = filter;
    fill_shown();
    endResetModel();
}

void FirmTableModel::set_period_answers(std::shared_ptr<const std::vector<PeriodAnswers>> answers)
{
    if (!table_ || (answers && answers->size() != table_->size()))
        return;
    period_answers_ = std::move(answers);
    if (filter_ == RowFilter::candidates) {
        // The candidates are others now.
        beginResetModel();
        fill_shown();
        endResetModel();
    } else if (rowCount() > 0) {
        for (int column = 0; column < columnCount(); ++column) {
            const Kind kind = columns_[static_cast<std::size_t>(column)].kind;
            if (kind == Kind::period_criterion || kind == Kind::criteria_met)
                emit dataChanged(index(0, column), index(rowCount() - 1, column));
        }
    }
    // A sort by a column that counts them, done or under way, is done again.
    const int sorted_by = sort_job_ ? sort_job_->column_index : sort_column_;
    const Qt::SortOrder order = sort_job_ ? sort_job_->order : sort_order_;
    if (sorted_by >= 0) {
        const Kind kind = columns_[static_cast<std::size_t>(sorted_by)].kind;
        if (kind == Kind::period_criterion || kind == Kind::criteria_met) {
            drop_sort_job();
            sort(sorted_by, order);
        }
    }
}

std::size_t FirmTableModel::criteria_met(std::size_t row) const
{
    return met_count(table_->result(row), period_answers_.get(), row);
}

// The rows that pass the filter, in the order sorted: no sort is done again.
void FirmTableModel::fill_shown()
{
    shown_.clear();
    if (!table_)
        return;
    if (filter_ == RowFilter::all) {
        shown_ = order_;
        return;
    }
    // The rows that pass, found in the table's order (its results one after
    // another in memory), then taken in the order sorted.
    std::vector<char> passing(table_->size());
    for (std::size_t row = 0; row < passing.size(); ++row)
        passing[row] = passes(row) ? 1 : 0;
    for (const std::uint32_t row : order_)
        if (passing[row] != 0)
            shown_.push_back(row);
}

bool FirmTableModel::passes(std::size_t row) const
{
    const tables::RowResult &result = table_->result(row);
    switch (filter_) {
    case RowFilter::all:
        return true;
    case RowFilter::flagged:
        return result.flags.any();
    case RowFilter::flag_burden:
        return result.flags.burden_below_sector.value_or(false);
    case RowFilter::flag_wage:
        return result.flags.wage_below_sector.value_or(false);
    case RowFilter::flag_loss:
        return result.flags.loss.value_or(false);
    case RowFilter::failed:
        return failed(result);
    case RowFilter::candidates:
        return criteria_met(row) > 0;
    case RowFilter::criterion_1:
    case RowFilter::criterion_3:
    case RowFilter::criterion_5:
    case RowFilter::criterion_7:
    case RowFilter::criterion_11:
        return result.criteria[static_cast<std::size_t>(filter_)
                   - static_cast<std::size_t>(RowFilter::criterion_1)]
            == criteria::Answer::yes;
    }
    return true;
}

int FirmTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int FirmTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString FirmTableModel::text(std::size_t row, const Column &column) const
{
    return text_of(*table_, period_answers_.get(), row, column);
}

QString FirmTableModel::text_of(const tables::ComputedTable &table, const std::vector<PeriodAnswers> *answers,
    std::size_t row, const Column &column)
{
    const tables::RowResult &result = table.result(row);
    switch (column.kind) {
    case Kind::carried:
        return from_utf8(table.field(row, column.field));
    case Kind::revenue: {
        // As typed, in the report's form where it is a number.
        return QString::fromStdString(tables::document_field_text(
            table.field(row, table.columns().inputs[0]), table.decimal().separator));
    }
    case Kind::burden:
        return document_text(result.result_text(burden_position));
    case Kind::comparable_burden:
        return result.indicators.available()
            ? document_text(tables::table_number_text(result.indicators.comparable_burden))
            : QString();
    case Kind::profitability:
        return document_text(result.result_text(profitability_position));
    case Kind::flags: {
        QStringList names;
        const std::pair<const std::optional<bool> &, std::string_view> flags[] = {
            {result.flags.burden_below_sector, calc::burden_flag_name},
            {result.flags.wage_below_sector, calc::wage_flag_name},
            {result.flags.loss, calc::loss_flag_name},
        };
        for (const auto &[flag, name] : flags)
            if (flag.value_or(false))
                names << from_utf8(name);
        return names.join(QStringLiteral("; "));
    }
    case Kind::remarks: {
        if (result.outcome == tables::RowOutcome::Refused)
            return {};
        calc::InputTexts inputs;
        for (std::size_t i = 0; i < calc::input_count; ++i)
            tables::to_grammar_text(
                table.field(row, table.columns().inputs[i]), table.decimal().separator, inputs[i]);
        const auto &period = table.columns().firm.period;
        const std::string year = result.reference_year != 0 ? std::to_string(result.reference_year) : "";
        QStringList remarks;
        for (const std::string &remark :
            cases::plausibility_remarks(inputs, period ? table.field(row, *period) : "", year, column.today))
            remarks << QString::fromStdString(remark);
        return remarks.join(u' ');
    }
    case Kind::actual_burden:
        return result.actual_burden ? document_text(tables::table_number_text(*result.actual_burden))
                                    : QString();
    case Kind::criterion:
        return from_utf8(criteria::answer_text(result.criteria[column.field]));
    case Kind::period_criterion:
        // Empty until the register has been read.
        return answers != nullptr
            ? from_utf8(criteria::answer_text(period_answer(answers, row, column.field)))
            : QString();
    case Kind::criteria_met:
        return QString::number(met_count(result, answers, row));
    case Kind::reference:
        return QString::fromStdString(result.reference);
    case Kind::error:
        return error_text(result);
    }
    return {};
}

std::optional<double> FirmTableModel::number_of(const tables::ComputedTable &table,
    const std::vector<PeriodAnswers> *answers, std::size_t row, const Column &column)
{
    const tables::RowResult &result = table.result(row);
    switch (column.kind) {
    case Kind::revenue:
        return tables::number_field_value(
            table.field(row, table.columns().inputs[0]), table.decimal().separator);
    case Kind::burden:
        return delivered(result, burden_position);
    case Kind::comparable_burden:
        if (result.indicators.available())
            return result.indicators.comparable_burden;
        return std::nullopt;
    case Kind::profitability:
        return delivered(result, profitability_position);
    case Kind::flags:
        return static_cast<double>(result.flags.burden_below_sector.value_or(false))
            + result.flags.wage_below_sector.value_or(false) + result.flags.loss.value_or(false);
    case Kind::actual_burden:
        return result.actual_burden;
    case Kind::criterion:
        // Met first when sorted down, no data last either way.
        if (result.criteria[column.field] == criteria::Answer::no_data)
            return std::nullopt;
        return result.criteria[column.field] == criteria::Answer::yes ? 1.0 : 0.0;
    case Kind::period_criterion: {
        const criteria::Answer answer = period_answer(answers, row, column.field);
        if (answer == criteria::Answer::no_data)
            return std::nullopt;
        return answer == criteria::Answer::yes ? 1.0 : 0.0;
    }
    case Kind::criteria_met:
        return static_cast<double>(met_count(result, answers, row));
    case Kind::carried:
    case Kind::remarks:
    case Kind::reference:
    case Kind::error:
        break;
    }
    return std::nullopt;
}

QVariant FirmTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !table_)
        return {};
    const std::size_t row = table_row(index.row());
    const Column &column = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // One line a row: the error's explanation follows its message.
        if (column.kind == Kind::error)
            return text(row, column).replace(u'\n', QStringLiteral(" — "));
        return text(row, column);
    case Qt::ToolTipRole: {
        if (column.kind == Kind::comparable_burden) {
            const tables::RowResult &result = table_->result(row);
            if (!result.indicators.available())
                return from_utf8(calc::gap_text(result.indicators.gap));
        }
        // Whole, where a narrow column cuts it; the file's text never read
        // as markup.
        const QString shown = text(row, column);
        return shown.isEmpty() ? QVariant() : QVariant(kit::plain_tooltip(shown));
    }
    case Qt::TextAlignmentRole:
        if (column.kind == Kind::carried || column.kind == Kind::flags || column.kind == Kind::remarks
            || column.kind == Kind::error || column.kind == Kind::reference)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (column.kind == Kind::criterion || column.kind == Kind::period_criterion)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant FirmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(columns_.size()))
            return {};
        const Column &column = columns_[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole)
            return column.header;
        if (role == Qt::ToolTipRole) {
            switch (column.kind) {
            case Kind::burden:
                return QStringLiteral("Строка 18 окна выходных данных (позиция 26, N_B)");
            case Kind::profitability:
                return QStringLiteral("Строка 19 окна выходных данных (позиция 27, r)");
            case Kind::comparable_burden:
                return QStringLiteral(
                    "Налоги без НДС к выручке без НДС, как их сопоставляет налоговая служба");
            case Kind::criterion:
                return from_utf8(criteria::criterion_title(criteria::single_period_numbers[column.field]));
            case Kind::period_criterion:
                return from_utf8(criteria::criterion_title(column.field == 0 ? 2 : 4))
                    + QStringLiteral(
                        ": по периодам фирмы в журнале расчетов («нет данных», если ее там нет)");
            case Kind::criteria_met:
                return QStringLiteral("Сколько критериев отбора для выездной проверки выполнено");
            case Kind::remarks:
                return QStringLiteral(
                    "Данные, каких у фирмы быть не может: расчет по ним сделан, проверьте их");
            default:
                return {};
            }
        }
        return {};
    }
    // The rows are headed by their line in the file.
    if (role == Qt::DisplayRole && table_ && section >= 0 && section < rowCount())
        return QString::number(table_->result(table_row(section)).line);
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Строка файла");
    return {};
}

void FirmTableModel::sort(int column, Qt::SortOrder order)
{
    if (!table_ || column >= columnCount())
        return;
    if (column < 0) {
        drop_sort_job();
        sort_column_ = -1;
        std::vector<std::uint32_t> own(table_->size());
        std::iota(own.begin(), own.end(), 0U);
        show_order(std::move(own));
        return;
    }
    // The view may ask twice for one sort (its header's signal, then its own
    // call): the sort under way is that one.
    if (sort_job_ && sort_job_->column_index == column && sort_job_->order == order)
        return;
    drop_sort_job();
    auto job = std::make_shared<SortJob>();
    job->table = table_;
    job->answers = period_answers_;
    job->column = columns_[static_cast<std::size_t>(column)];
    job->column_index = column;
    job->order = order;
    if (table_->size() > sorted_in_place_rows) {
        sort_in_background(std::move(job));
        return;
    }
    job->sorted =
        sorted_order(*table_, job->answers.get(), job->column, order == Qt::DescendingOrder, job->cancel);
    sort_column_ = column;
    sort_order_ = order;
    show_order(std::move(job->sorted));
}

// The order is worked out on a thread of its own, from the table alone;
// the rows stay as they are shown meanwhile, and the pointer says that work
// is under way.
void FirmTableModel::sort_in_background(std::shared_ptr<SortJob> job)
{
    // The thread of an earlier sort, told to stop, is let go first.
    if (sort_thread_)
        sort_thread_->finish_within(QDeadlineTimer(kit::work_stop_wait_ms));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    sort_job_ = job;
    sort_thread_ = std::make_unique<kit::WorkerThread>(
        this,
        [job] {
            try {
                job->sorted = sorted_order(*job->table, job->answers.get(), job->column,
                    job->order == Qt::DescendingOrder, job->cancel);
            } catch (const std::bad_alloc &) {
                job->sorted.clear();
            }
        },
        [this, job] { sort_done(job); });
}

void FirmTableModel::sort_done(const std::shared_ptr<SortJob> &job)
{
    if (job != sort_job_)
        return;
    std::vector<std::uint32_t> sorted = std::move(job->sorted);
    drop_sort_job();
    sort_thread_.reset();
    if (sorted.size() != order_.size())
        return;
    sort_column_ = job->column_index;
    sort_order_ = job->order;
    show_order(std::move(sorted));
}

// Shows the rows in a new order; the persistent indexes (the current row,
// the selection) follow their rows.
void FirmTableModel::show_order(std::vector<std::uint32_t> order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> rows_before;
    rows_before.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex &index : before)
        rows_before.push_back(shown_[static_cast<std::size_t>(index.row())]);

    order_ = std::move(order);
    fill_shown();

    std::vector<std::uint32_t> place(table_->size());
    for (std::size_t shown = 0; shown < shown_.size(); ++shown)
        place[shown_[shown]] = static_cast<std::uint32_t>(shown);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(
            index(static_cast<int>(place[rows_before[static_cast<std::size_t>(i)]]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit sorted();
}

namespace {

// Work split between the processors: `work(begin, end)` over the parts of
// [0, count), one on this thread.
template <typename Work> void on_every_processor(std::size_t count, const Work &work)
{
    const std::size_t parts = std::clamp<std::size_t>(tables::computing_threads(), 1, 8);
    if (parts == 1 || count < 10000) {
        work(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> helpers;
    const std::size_t part = (count + parts - 1) / parts;
    for (std::size_t k = 1; k < parts; ++k)
        helpers.emplace_back(
            [&work, k, part, count] { work(std::min(k * part, count), std::min((k + 1) * part, count)); });
    work(0, std::min(part, count));
    for (std::thread &helper : helpers)
        helper.join();
}

// Thrown from a comparison to end a sort that was cancelled.
struct SortCancelled { };

// Looks at the cancel flag every so many comparisons of a sort.
class CancelWatch {
public:
    explicit CancelWatch(const std::atomic<bool> &cancel)
        : cancel_(cancel)
    {
    }
    void look()
    {
        if (++count_ % 65536 == 0 && cancel_.load(std::memory_order_relaxed))
            throw SortCancelled();
    }

private:
    const std::atomic<bool> &cancel_;
    std::size_t count_ = 0;
};

// Puts `order` in the order of the rows' keys (`less` on two keys), rows
// without a key last either way, rows alike as they were; false when the
// sort was cancelled.
template <typename Key, typename Less>
bool sort_by_keys(std::vector<std::uint32_t> &order, const std::vector<std::optional<Key>> &keys, Less less,
    const std::atomic<bool> &cancel)
{
    CancelWatch watch(cancel);
    try {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            watch.look();
            if (keys[a].has_value() != keys[b].has_value())
                return keys[a].has_value();
            return keys[a].has_value() && less(*keys[a], *keys[b]);
        });
    } catch (const SortCancelled &) {
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint32_t> FirmTableModel::sorted_order(const tables::ComputedTable &table,
    const std::vector<PeriodAnswers> *answers, const Column &column, bool descending,
    const std::atomic<bool> &cancel)
{
    const std::size_t count = table.size();
    std::vector<std::uint32_t> order(count);
    // From the table's order, so that rows alike keep it.
    std::iota(order.begin(), order.end(), 0U);

    if (column.kind == Kind::carried || column.kind == Kind::remarks || column.kind == Kind::error
        || column.kind == Kind::reference) {
        // Each row's collation key, worked out once, on every processor.
        std::vector<std::optional<QCollatorSortKey>> keys(count);
        on_every_processor(count, [&](std::size_t begin, std::size_t end) {
            QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
            collator.setNumericMode(true);
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            for (std::size_t row = begin; row < end; ++row) {
                if (row % 4096 == 0 && cancel.load(std::memory_order_relaxed))
                    return;
                const QString shown = text_of(table, answers, row, column);
                if (!shown.isEmpty())
                    keys[row].emplace(collator.sortKey(shown));
            }
        });
        const auto less = [descending](const QCollatorSortKey &a, const QCollatorSortKey &b) {
            const int compared = a.compare(b);
            return descending ? compared > 0 : compared < 0;
        };
        if (cancel.load() || !sort_by_keys(order, keys, less, cancel))
            return {};
    } else {
        std::vector<std::optional<double>> keys(count);
        for (std::size_t row = 0; row < count; ++row) {
            if (row % 4096 == 0 && cancel.load(std::memory_order_relaxed))
                return {};
            keys[row] = number_of(table, answers, row, column);
        }
        const auto less = [descending](double a, double b) { return descending ? a > b : a < b; };
        if (!sort_by_keys(order, keys, less, cancel))
            return {};
    }
    return order;
}
