#include "cases/table_row_case.h"

#include "cases/rate_sets.h"
#include "tables/column_names.h"

#include <algorithm>
#include <initializer_list>

namespace cases {

namespace {

std::optional<std::size_t> column_named(
    const std::vector<std::string> &header, std::initializer_list<std::string_view> names)
{
    for (std::size_t k = 0; k < header.size(); ++k) {
        const std::string normalised = tables::normalised_name(header[k]);
        for (const std::string_view name : names)
            if (normalised == tables::normalised_name(name))
                return k;
    }
    return std::nullopt;
}

std::string field_of(const tables::Record &row, const std::optional<std::size_t> &column)
{
    if (!column || *column >= row.fields.size())
        return {};
    return std::string(row.fields[*column]);
}

} // namespace

TableCaseColumns::TableCaseColumns(const std::vector<std::string> &header)
    : details_{column_named(header, {cases::name_column, "Фирма", "Организация", "Название"}),
        column_named(header, {inn_column}), column_named(header, {kpp_column}),
        column_named(header, {period_column}), column_named(header, {inspector_column}),
        column_named(header, {okved_column}), column_named(header, {region_column})}
    , rate_set_(column_named(header, {rate_set_column}))
{
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax)
        paid_[tax] = column_named(header, {calc::paid_tax_columns[tax]});
    for (std::size_t k = 0; k < case_reference_columns.size(); ++k)
        references_[k] = column_named(header, {case_reference_columns[k]});
}

Case TableCaseColumns::case_of(const tables::Record &row, const tables::RowComputer &computer,
    tables::DecimalSeparator separator, const std::string &base_rate_set) const
{
    Case made;
    made.details = FirmDetails{field_of(row, details_[0]), field_of(row, details_[1]),
        field_of(row, details_[2]), field_of(row, details_[3]), field_of(row, details_[4]),
        field_of(row, details_[5]), field_of(row, details_[6])};
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax)
        made.paid[tax] = field_of(row, paid_[tax]);
    computer.texts_of(row, separator, made.inputs, made.rates);
    const auto &rate_columns = computer.columns().rates;
    const bool own_rates = std::any_of(rate_columns.begin(), rate_columns.end(),
        [&row](const std::optional<std::size_t> &column) { return !field_of(row, column).empty(); });
    made.rate_set = own_rates ? field_of(row, rate_set_) : base_rate_set;
    std::array<std::string, case_reference_columns.size()> sector;
    bool any_reference = false;
    for (std::size_t k = 0; k < case_reference_columns.size(); ++k) {
        sector[k] = field_of(row, references_[k]);
        any_reference = any_reference || !sector[k].empty();
    }
    if (any_reference)
        made.sector = tables::row_of(sector);
    return made;
}

} // namespace cases
