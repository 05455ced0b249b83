#include "register_windows/register_models.h"

#include "calc/indicators.h"
#include "calc/number_text.h"
#include "calc/paid_taxes.h"
#include "calc/tax_computation.h"
#include "case_register/register_tables.h"
#include "criteria/risk_criteria.h"
#include "tables/number_fields.h"
#include "tables/table.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Figures as the report writes them: digit groups, the decimal comma.
QString document_text(std::string_view text)
{
    return QString::fromStdString(calc::document_number_text(text));
}

QString number_text(const std::optional<double> &value)
{
    return value ? document_text(tables::table_number_text(*value)) : QString();
}

// A text as typed (an input, a sector's figure, with either separator and
// digit groups), in the report's form where it is a number, else as it is.
QString typed_number_text(std::string_view typed)
{
    return QString::fromStdString(tables::document_field_text(typed,
        typed.find(',') != std::string_view::npos ? tables::DecimalSeparator::Comma
                                                  : tables::DecimalSeparator::Point));
}

// The results the periods show, with their names.
struct KeyResult {
    std::size_t position;
    const char *name;
};
constexpr KeyResult key_results[] = {
    {5, "НДС к уплате (НДСбюд.)"},
    {6, "Выручка без НДС"},
    {21, "Себестоимость"},
    {22, "Финансовый результат"},
    {23, "Налог на прибыль"},
    {24, "Чистая прибыль"},
    {26, "Налоговое бремя, %"},
    {27, "Рентабельность, %"},
};

std::vector<PeriodsModel::Row> make_rows()
{
    using Kind = PeriodsModel::Kind;
    std::vector<PeriodsModel::Row> rows;
    for (std::size_t k = 0; k < calc::input_count; ++k)
        rows.push_back({Kind::input, k, from_utf8(calc::input_names[k])});
    for (const KeyResult &result : key_results)
        rows.push_back({Kind::result, result.position, QString::fromUtf8(result.name)});
    rows.push_back({Kind::comparable_burden, 0, from_utf8(calc::comparable_burden_name)});
    rows.push_back({Kind::actual_burden, 0, from_utf8(calc::actual_burden_name)});
    rows.push_back({Kind::sector_burden, 0, QStringLiteral("Налоговая нагрузка отрасли, %")});
    rows.push_back({Kind::profitability, 0, QStringLiteral("Рентабельность проданных товаров, %")});
    rows.push_back({Kind::sector_profitability, 0, QStringLiteral("Рентабельность отрасли, %")});
    rows.push_back({Kind::sector_wage, 0, QStringLiteral("Зарплата в отрасли по региону, руб.")});
    for (std::size_t k = 0; k < criteria::single_period_numbers.size(); ++k) {
        const int number = criteria::single_period_numbers[k];
        rows.push_back({Kind::criterion, k,
            QStringLiteral("Критерий %1: %2").arg(number).arg(from_utf8(criteria::criterion_title(number)))});
    }
    rows.push_back({Kind::losses, 0,
        QStringLiteral("Критерий 2: %1 (по периодам до этого)")
            .arg(from_utf8(criteria::criterion_title(2)).toLower())});
    rows.push_back({Kind::growth, 0,
        QStringLiteral("Критерий 4: %1 (по периодам до этого)")
            .arg(from_utf8(criteria::criterion_title(4)).toLower())});
    rows.push_back({Kind::revision, 0, QStringLiteral("Ревизия")});
    rows.push_back({Kind::saved, 0, QStringLiteral("Сохранено (UTC), кем")});
    return rows;
}

} // namespace

FirmPeriods FirmPeriods::of(std::vector<case_register::StoredCase> history)
{
    FirmPeriods firm;
    firm.summary = case_register::summary_of(history);
    firm.history = std::move(history);
    return firm;
}

void FirmPeriods::compute_figures()
{
    if (figures.size() == history.size() && by_period.size() == history.size())
        return;
    std::vector<cases::CaseFigures> computed;
    computed.reserve(history.size());
    for (const case_register::StoredCase &stored : history)
        computed.push_back(case_register::stored_figures(stored));
    figures = std::move(computed);
    by_period = case_register::criteria_by_period(history);
}

QString FirmPeriods::column_title(std::size_t k) const
{
    const case_register::StoredCase &stored = history[k];
    const bool shared = (k > 0 && history[k - 1].period == stored.period)
        || (k + 1 < history.size() && history[k + 1].period == stored.period);
    QString title = QString::fromStdString(stored.period.text());
    if (shared)
        title += QStringLiteral(", КПП ")
            + (stored.kpp.empty() ? QStringLiteral("не указан") : QString::fromStdString(stored.kpp));
    return title;
}

FirmListModel::FirmListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    for (const std::string &name : case_register::firms_header())
        header_.push_back(QString::fromStdString(name));
}

void FirmListModel::set_firms(std::vector<FirmPeriods> firms)
{
    beginResetModel();
    firms_ = std::move(firms);
    rows_.clear();
    for (const FirmPeriods &firm : firms_) {
        std::vector<QString> row;
        for (const std::string &text : case_register::firm_row(firm.summary))
            row.push_back(QString::fromStdString(text));
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

int FirmListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FirmListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(header_.size());
}

QVariant FirmListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QString &text =
        rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case Qt::ToolTipRole:
        if (index.column() == 4 || index.column() == 5) {
            const criteria::PeriodCriteria &over =
                firms_[static_cast<std::size_t>(index.row())].summary.criteria;
            return QString::fromStdString(
                calc::document_numbers_in(index.column() == 4 ? over.losses.figures : over.growth.figures));
        }
        return index.column() == 1 ? QVariant(text) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant FirmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return header_[static_cast<std::size_t>(section)];
}

PeriodsModel::PeriodsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void PeriodsModel::set_firm(const FirmPeriods *firm)
{
    beginResetModel();
    firm_ = firm;
    endResetModel();
}

const std::vector<PeriodsModel::Row> &PeriodsModel::rows()
{
    static const std::vector<Row> all = make_rows();
    return all;
}

int PeriodsModel::row_of(Kind kind, std::size_t which)
{
    const std::vector<Row> &all = rows();
    for (std::size_t k = 0; k < all.size(); ++k)
        if (all[k].kind == kind && all[k].which == which)
            return static_cast<int>(k);
    return -1;
}

int PeriodsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || firm_ == nullptr ? 0 : static_cast<int>(rows().size());
}

int PeriodsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || firm_ == nullptr ? 0 : static_cast<int>(firm_->history.size());
}

QString PeriodsModel::text(int row, int column) const
{
    const Row &shown = rows()[static_cast<std::size_t>(row)];
    const auto k = static_cast<std::size_t>(column);
    const case_register::StoredCase &stored = firm_->history[k];
    const cases::CaseFigures *figures = k < firm_->figures.size() ? &firm_->figures[k] : nullptr;
    const auto sector_text = [figures](std::string tables::SectorReferenceRow::*field) {
        return figures != nullptr && figures->reference.row
            ? typed_number_text((*figures->reference.row).*field)
            : QString();
    };
    switch (shown.kind) {
    case Kind::input:
        return typed_number_text(stored.columns.text(calc::input_symbols[shown.which]));
    case Kind::result:
        return document_text(stored.result_text(shown.which));
    case Kind::comparable_burden:
        return figures != nullptr && figures->indicators.available()
            ? number_text(figures->indicators.comparable_burden)
            : QString();
    case Kind::actual_burden:
        return figures != nullptr ? number_text(figures->actual_burden) : QString();
    case Kind::sector_burden:
        return sector_text(&tables::SectorReferenceRow::tax_burden);
    case Kind::profitability:
        return figures != nullptr ? number_text(criteria::sold_goods_profitability(figures->results))
                                  : QString();
    case Kind::sector_profitability:
        return sector_text(&tables::SectorReferenceRow::profitability);
    case Kind::sector_wage:
        return sector_text(&tables::SectorReferenceRow::monthly_wage);
    case Kind::criterion:
        return figures != nullptr ? from_utf8(criteria::answer_text(figures->criteria[shown.which].answer))
                                  : QString();
    case Kind::losses:
        return k < firm_->by_period.size()
            ? from_utf8(criteria::answer_text(firm_->by_period[k].losses.answer))
            : QString();
    case Kind::growth:
        return k < firm_->by_period.size()
            ? from_utf8(criteria::answer_text(firm_->by_period[k].growth.answer))
            : QString();
    case Kind::revision:
        return QStringLiteral("%1 из %2").arg(stored.revision).arg(stored.revisions);
    case Kind::saved:
        return QString::fromStdString(stored.saved_at + ", " + stored.saved_by);
    }
    return {};
}

QVariant PeriodsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole: {
        const Row &shown = rows()[static_cast<std::size_t>(index.row())];
        const auto k = static_cast<std::size_t>(index.column());
        if ((shown.kind == Kind::losses || shown.kind == Kind::growth) && k < firm_->by_period.size())
            return QString::fromStdString(
                calc::document_numbers_in(shown.kind == Kind::losses ? firm_->by_period[k].losses.figures
                                                                     : firm_->by_period[k].growth.figures));
        if (shown.kind == Kind::comparable_burden && k < firm_->figures.size()
            && !firm_->figures[k].indicators.available())
            return from_utf8(calc::gap_text(firm_->figures[k].indicators.gap));
        return {};
    }
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PeriodsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (firm_ == nullptr || section < 0)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return firm_->column_title(static_cast<std::size_t>(section));
        if (role == Qt::ToolTipRole) {
            const case_register::StoredCase &stored = firm_->history[static_cast<std::size_t>(section)];
            return QStringLiteral("%1, КПП %2: ревизия %3 из %4")
                .arg(QString::fromStdString(stored.name()), QString::fromStdString(stored.kpp))
                .arg(stored.revision)
                .arg(stored.revisions);
        }
        return {};
    }
    if (section >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return rows()[static_cast<std::size_t>(section)].name;
    return {};
}

ChartFigures ChartFigures::of(const FirmPeriods &firm)
{
    ChartFigures chart;
    for (std::size_t k = 0; k < firm.history.size(); ++k) {
        const cases::CaseFigures *figures = k < firm.figures.size() ? &firm.figures[k] : nullptr;
        chart.comparable_burden.push_back(figures != nullptr && figures->indicators.available()
                ? std::optional<double>(figures->indicators.comparable_burden)
                : std::nullopt);
        chart.actual_burden.push_back(figures != nullptr ? figures->actual_burden : std::nullopt);
        chart.sector_burden.push_back(
            figures != nullptr ? figures->reference.figures.tax_burden : std::nullopt);
        chart.sector_wage.push_back(
            figures != nullptr ? figures->reference.figures.monthly_wage : std::nullopt);
        std::optional<double> wage;
        try {
            wage = calc::parse_number(
                firm.history[k].columns.text(calc::input_symbols[calc::average_wage_input]));
        } catch (const std::exception &) {
        }
        chart.wage.push_back(wage);
    }
    return chart;
}

QString tab_separated(
    const QAbstractItemModel &model, int first_row, int last_row, int first_column, int last_column)
{
    bool row_names = false;
    for (int row = first_row; row <= last_row; ++row)
        row_names = row_names || !model.headerData(row, Qt::Vertical).toString().isEmpty();
    // A figure goes without its digit groups, with the decimal comma, as a
    // Russian spreadsheet takes a number.
    static const QRegularExpression figure(QStringLiteral("^-?\\d{1,3}(\u00A0\\d{3})*(,\\d+)?$"));
    const auto cell = [](QString text) {
        if (figure.match(text).hasMatch())
            text.remove(QChar(0x00A0));
        return text.replace(u'\t', u' ').replace(u'\n', u' ');
    };
    QStringList lines;
    QStringList fields;
    if (row_names)
        fields << QString();
    for (int column = first_column; column <= last_column; ++column)
        fields << cell(model.headerData(column, Qt::Horizontal).toString());
    lines << fields.join(u'\t');
    for (int row = first_row; row <= last_row; ++row) {
        fields.clear();
        if (row_names)
            fields << cell(model.headerData(row, Qt::Vertical).toString());
        for (int column = first_column; column <= last_column; ++column)
            fields << cell(model.index(row, column).data().toString());
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}
