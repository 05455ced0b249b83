#include "firm_table/firm_table_model.h"

#include "calc/indicators.h"
#include "calc/paid_taxes.h"
#include "criteria/risk_criteria.h"
#include "tables/number_fields.h"

#include <QCollator>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>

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

std::optional<double> delivered(const tables::RowResult &result, std::size_t position)
{
    if (result.results.delivered < position)
        return std::nullopt;
    return result.results.values[position - 1];
}

} // namespace

FirmTableModel::FirmTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

FirmTableModel::~FirmTableModel() = default;

void FirmTableModel::set_table(std::shared_ptr<const tables::ComputedTable> table)
{
    beginResetModel();
    table_ = std::move(table);
    period_answers_.reset();
    columns_.clear();
    sort_column_ = -1;
    if (table_) {
        for (const auto &carried : table_->layout().carried)
            if (!carried.named)
                columns_.push_back({Kind::carried, carried.column, QString::fromStdString(carried.header)});
        columns_.push_back({Kind::revenue, 0, QStringLiteral("Выручка")});
        columns_.push_back({Kind::burden, 0, QStringLiteral("Налоговое бремя, %")});
        columns_.push_back({Kind::comparable_burden, 0, from_utf8(calc::comparable_burden_name)});
        columns_.push_back({Kind::profitability, 0, QStringLiteral("Рентабельность, %")});
        columns_.push_back({Kind::flags, 0, QStringLiteral("Признаки")});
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
    apply_sort();
    endResetModel();
}

void FirmTableModel::set_period_answers(std::shared_ptr<const std::vector<PeriodAnswers>> answers)
{
    if (!table_ || (answers && answers->size() != table_->size()))
        return;
    if (filter_ == RowFilter::candidates) {
        // The candidates are others now.
        beginResetModel();
        period_answers_ = std::move(answers);
        fill_shown();
        apply_sort();
        endResetModel();
        return;
    }
    period_answers_ = std::move(answers);
    if (rowCount() == 0)
        return;
    for (int column = 0; column < columnCount(); ++column) {
        const Kind kind = columns_[static_cast<std::size_t>(column)].kind;
        if (kind == Kind::period_criterion || kind == Kind::criteria_met)
            emit dataChanged(index(0, column), index(rowCount() - 1, column));
    }
}

std::size_t FirmTableModel::criteria_met(std::size_t row) const
{
    return table_->result(row).criteria_met() + (period_answers_ ? (*period_answers_)[row].met() : 0);
}

QString FirmTableModel::period_answer_text(std::size_t row, std::size_t which) const
{
    if (!period_answers_)
        return {};
    const PeriodAnswers &answers = (*period_answers_)[row];
    return from_utf8(criteria::answer_text(which == 0 ? answers.losses : answers.growth));
}

void FirmTableModel::fill_shown()
{
    shown_.clear();
    if (!table_)
        return;
    for (std::size_t row = 0; row < table_->size(); ++row) {
        const tables::RowResult &result = table_->result(row);
        if (result.outcome == tables::RowOutcome::Blank)
            continue;
        if (!passes(row))
            continue;
        shown_.push_back(static_cast<std::uint32_t>(row));
    }
}

bool FirmTableModel::passes(std::size_t row) const
{
    const tables::RowResult &result = table_->result(row);
    switch (filter_) {
    case RowFilter::all:
        return true;
    case RowFilter::flagged:
        return result.flags.any();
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
    const tables::RowResult &result = table_->result(row);
    switch (column.kind) {
    case Kind::carried:
        return from_utf8(table_->field(row, column.field));
    case Kind::revenue:
        return from_utf8(table_->field(row, table_->columns().inputs[0]));
    case Kind::burden:
        return QString::fromStdString(result.result_text(burden_position));
    case Kind::comparable_burden:
        return result.indicators.available()
            ? QString::fromStdString(tables::table_number_text(result.indicators.comparable_burden))
            : QString();
    case Kind::profitability:
        return QString::fromStdString(result.result_text(profitability_position));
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
    case Kind::actual_burden:
        return result.actual_burden ? QString::fromStdString(tables::table_number_text(*result.actual_burden))
                                    : QString();
    case Kind::criterion:
        return from_utf8(criteria::answer_text(result.criteria[column.field]));
    case Kind::period_criterion:
        return period_answer_text(row, column.field);
    case Kind::criteria_met:
        return QString::number(criteria_met(row));
    case Kind::reference:
        return QString::fromStdString(result.reference);
    case Kind::error:
        return QString::fromStdString(result.error);
    }
    return {};
}

std::optional<double> FirmTableModel::number(std::size_t row, const Column &column) const
{
    const tables::RowResult &result = table_->result(row);
    switch (column.kind) {
    case Kind::revenue:
        return tables::number_field_value(
            table_->field(row, table_->columns().inputs[0]), table_->decimal().separator);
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
        if (!period_answers_)
            return std::nullopt;
        const PeriodAnswers &answers = (*period_answers_)[row];
        const criteria::Answer answer = column.field == 0 ? answers.losses : answers.growth;
        if (answer == criteria::Answer::no_data)
            return std::nullopt;
        return answer == criteria::Answer::yes ? 1.0 : 0.0;
    }
    case Kind::criteria_met:
        return static_cast<double>(criteria_met(row));
    case Kind::carried:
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
        return text(row, column);
    case Qt::ToolTipRole:
        if (column.kind == Kind::error || column.kind == Kind::carried || column.kind == Kind::flags
            || column.kind == Kind::reference) {
            const QString shown = text(row, column);
            return shown.isEmpty() ? QVariant() : QVariant(shown);
        }
        if (column.kind == Kind::comparable_burden) {
            const tables::RowResult &result = table_->result(row);
            if (!result.indicators.available())
                return from_utf8(calc::gap_text(result.indicators.gap));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column.kind == Kind::carried || column.kind == Kind::flags || column.kind == Kind::error
            || column.kind == Kind::reference)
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
    if (column < 0 || column >= columnCount())
        return;
    // A million firms sort in a second or two: the pointer says so meanwhile.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> rows_before;
    rows_before.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex &index : before)
        rows_before.push_back(shown_[static_cast<std::size_t>(index.row())]);

    sort_column_ = column;
    sort_order_ = order;
    apply_sort();

    // The persistent indexes (the current row, the selection) follow their rows.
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
}

void FirmTableModel::apply_sort()
{
    if (sort_column_ < 0 || !table_)
        return;
    // Back to the table's order first, so that rows alike keep it.
    std::sort(shown_.begin(), shown_.end());
    const Column &column = columns_[static_cast<std::size_t>(sort_column_)];
    const bool descending = sort_order_ == Qt::DescendingOrder;
    std::vector<std::uint32_t> order(shown_.size());
    std::iota(order.begin(), order.end(), 0U);

    if (column.kind == Kind::carried || column.kind == Kind::error || column.kind == Kind::reference) {
        QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        std::vector<char> empty(shown_.size());
        keys.reserve(shown_.size());
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            const QString shown = text(shown_[i], column);
            empty[i] = shown.isEmpty();
            keys.push_back(collator.sortKey(shown));
        }
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (empty[a] != empty[b])
                return empty[b] != 0;
            const int compared = keys[a].compare(keys[b]);
            return descending ? compared > 0 : compared < 0;
        });
    } else {
        std::vector<std::optional<double>> keys(shown_.size());
        for (std::size_t i = 0; i < shown_.size(); ++i)
            keys[i] = number(shown_[i], column);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (keys[a].has_value() != keys[b].has_value())
                return keys[a].has_value();
            if (!keys[a])
                return false;
            return descending ? *keys[a] > *keys[b] : *keys[a] < *keys[b];
        });
    }
    std::vector<std::uint32_t> sorted(shown_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = shown_[order[i]];
    shown_ = std::move(sorted);
}
