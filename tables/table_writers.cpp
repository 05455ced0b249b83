#include "tables/table_writers.h"

#include "calc/indicators.h"
#include "calc/number_text.h"

#include <algorithm>

namespace tables {

OutputLayout OutputLayout::of(
    const std::vector<std::string> &header, const TableColumns &columns, const TableOptions &options)
{
    OutputLayout layout;
    for (const std::size_t k : columns.carried)
        layout.carried.push_back({k, header[k], columns.named(k)});
    layout.flags = options.sector.has_value();
    layout.criteria = options.criteria;
    layout.actual_burden = options.criteria && columns.firm.any_paid();
    layout.indicators = options.indicators || layout.flags || layout.criteria;
    return layout;
}

std::vector<std::string> OutputLayout::headers() const
{
    std::vector<std::string> headers;
    for (const Carried &column : carried)
        headers.push_back(column.header);
    const auto &results = captions ? result_captions() : result_headers();
    headers.insert(headers.end(), results.begin(), results.end());
    headers.emplace_back(error_column);
    if (indicators) {
        headers.emplace_back(calc::comparable_burden_name);
        headers.emplace_back(calc::contributions_burden_name);
    }
    if (flags) {
        headers.emplace_back(calc::burden_flag_name);
        headers.emplace_back(calc::wage_flag_name);
        headers.emplace_back(calc::loss_flag_name);
    }
    if (criteria) {
        for (const int number : criteria::single_period_numbers)
            headers.push_back(criteria::criterion_column(number));
        headers.emplace_back(criteria::met_count_column);
        if (actual_burden)
            headers.emplace_back(calc::actual_burden_name);
        headers.emplace_back(reference_row_column);
    }
    return headers;
}

CsvTableWriter::CsvTableWriter(files::ByteSink &sink, const OutputLayout &layout, const OutputForm &form)
    : encoded_(sink, form.encoding)
    , csv_(encoded_, form.separator, form.line_end)
    , layout_(layout)
    , decimal_(form.decimal)
    , numbers_need_no_quotes_(form.decimal == DecimalSeparator::Point || form.separator != ',')
{
    if (form.byte_order_mark && form.encoding == Encoding::Utf8)
        csv_.byte_order_mark();
    for (const std::string &header : layout_.headers())
        csv_.field(header);
    csv_.end_record();
}

namespace {

// An empty field for CsvWriter::plain_field, which copies from its text's
// data: never a null pointer.
constexpr std::string_view no_text = "";

std::string_view flag_field(const std::optional<bool> &flag)
{
    const std::string_view text = calc::flag_text(flag);
    return text.empty() ? no_text : text;
}

} // namespace

// A value as table_number_text() writes it.
void CsvTableWriter::number(double value)
{
    char text[calc::longest_number_text];
    char *const end = calc::write_number(text, value, calc::Padding::None);
    if (decimal_ == DecimalSeparator::Comma) {
        char *const point = std::find(text, end, '.');
        if (point != end)
            *point = ',';
    }
    const std::string_view shown(text, static_cast<std::size_t>(end - text));
    if (numbers_need_no_quotes_)
        csv_.plain_field(shown);
    else
        csv_.field(shown);
}

void CsvTableWriter::write(const Record &row, const RowResult &result)
{
    if (result.outcome == RowOutcome::Blank) {
        csv_.end_record();
        return;
    }
    for (const OutputLayout::Carried &column : layout_.carried)
        csv_.field(column.column < row.fields.size() ? row.fields[column.column] : no_text);
    for (std::size_t position = 1; position <= calc::result_count; ++position) {
        if (position <= result.results.delivered)
            number(result.results.values[position - 1]);
        else
            csv_.plain_field(no_text);
    }
    csv_.field(result.error);
    if (layout_.indicators) {
        for (const double value :
            {result.indicators.comparable_burden, result.indicators.contributions_burden}) {
            if (result.indicators.available())
                number(value);
            else
                csv_.plain_field(no_text);
        }
    }
    if (layout_.flags) {
        csv_.plain_field(flag_field(result.flags.burden_below_sector));
        csv_.plain_field(flag_field(result.flags.wage_below_sector));
        csv_.plain_field(flag_field(result.flags.loss));
    }
    if (layout_.criteria) {
        for (const criteria::Answer answer : result.criteria) {
            const std::string_view cell = criteria::answer_cell(answer);
            csv_.plain_field(cell.empty() ? no_text : cell);
        }
        csv_.plain_field(std::to_string(result.criteria_met()));
        if (layout_.actual_burden) {
            if (result.actual_burden)
                number(*result.actual_burden);
            else
                csv_.plain_field(no_text);
        }
        csv_.field(result.reference);
    }
    csv_.end_record();
}

void CsvTableWriter::finish()
{
    csv_.flush();
    encoded_.finish();
}

} // namespace tables
