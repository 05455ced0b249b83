#include "tables/table_writers.h"

#include "calc/indicators.h"

#include <algorithm>

namespace tables {

OutputLayout OutputLayout::of(
    const std::vector<std::string> &header, const TableColumns &columns, const TableOptions &options)
{
    OutputLayout layout;
    for (const std::size_t k : columns.carried) {
        layout.carried_headers.push_back(header[k]);
        layout.carried_columns.push_back(columns.named(k));
    }
    layout.flags = options.sector.has_value();
    layout.indicators = options.indicators || layout.flags;
    return layout;
}

std::vector<std::string> OutputLayout::headers() const
{
    std::vector<std::string> headers = carried_headers;
    const auto &results = result_headers();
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
    return headers;
}

CsvTableWriter::CsvTableWriter(ByteSink &sink, const OutputLayout &layout, const OutputForm &form)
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

void CsvTableWriter::number(const std::string &text)
{
    if (numbers_need_no_quotes_ && decimal_ == DecimalSeparator::Point) {
        csv_.plain_field(text);
        return;
    }
    std::string shown = text;
    if (decimal_ == DecimalSeparator::Comma)
        std::replace(shown.begin(), shown.end(), '.', ',');
    if (numbers_need_no_quotes_)
        csv_.plain_field(shown);
    else
        csv_.field(shown);
}

void CsvTableWriter::write(const RowResult &row)
{
    if (row.outcome == RowOutcome::Blank) {
        csv_.end_record();
        return;
    }
    for (const std::string &field : row.carried)
        csv_.field(field);
    for (std::size_t position = 1; position <= calc::result_count; ++position) {
        if (position <= row.results.delivered)
            number(table_number_text(row.results.values[position - 1]));
        else
            csv_.plain_field({});
    }
    csv_.field(row.error);
    if (layout_.indicators) {
        for (const double value : {row.indicators.comparable_burden, row.indicators.contributions_burden}) {
            if (row.indicators.available())
                number(table_number_text(value));
            else
                csv_.plain_field({});
        }
    }
    if (layout_.flags) {
        csv_.plain_field(calc::flag_text(row.flags.burden_below_sector));
        csv_.plain_field(calc::flag_text(row.flags.wage_below_sector));
        csv_.plain_field(calc::flag_text(row.flags.loss));
    }
    csv_.end_record();
}

void CsvTableWriter::finish()
{
    csv_.flush();
    encoded_.finish();
}

} // namespace tables
