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
    carries_every_column_ = true;
    for (std::size_t k = 0; k < layout_.carried.size(); ++k)
        carries_every_column_ = carries_every_column_ && layout_.carried[k].column == k;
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

// A value as table_number_text() writes it, with the table's decimal
// separator, at `out`; returns the end.
char *CsvTableWriter::number_text(char *out, double value) const
{
    char *const end = calc::write_number(out, value, calc::Padding::None);
    if (decimal_ == DecimalSeparator::Comma) {
        char *const point = std::find(out, end, '.');
        if (point != end)
            *point = ',';
    }
    return end;
}

void CsvTableWriter::number(double value)
{
    if (numbers_need_no_quotes_) {
        csv_.plain_fields(calc::longest_number_text + 1,
            [this, value](CsvWriter::PlainFields &fields) { fields.end(number_text(fields.next(), value)); });
        return;
    }
    char text[calc::longest_number_text];
    csv_.field(std::string_view(text, static_cast<std::size_t>(number_text(text, value) - text)));
}

// The 27 results; empty fields for those not delivered.
void CsvTableWriter::results(const calc::ComputedResults &results)
{
    if (!numbers_need_no_quotes_) {
        for (std::size_t position = 1; position <= calc::result_count; ++position) {
            if (position <= results.delivered)
                number(results.values[position - 1]);
            else
                csv_.plain_field(no_text);
        }
        return;
    }
    csv_.plain_fields(calc::result_count * (calc::longest_number_text + 1),
        [this, &results](CsvWriter::PlainFields &fields) {
            for (std::size_t k = 0; k < results.delivered; ++k)
                fields.end(number_text(fields.next(), results.values[k]));
            for (std::size_t k = results.delivered; k < calc::result_count; ++k)
                fields.next();
        });
}

// Whether the carried columns of a row are all its fields, in their order,
// to be written back as the row's text. Its last field ends where the text
// does, as a check that the text is that of these fields (a record whose
// last field was quoted is written field by field).
bool CsvTableWriter::carried_as_read(const Record &row) const
{
    if (!carries_every_column_ || !row.written_back_as_text || row.separator != csv_.separator()
        || row.fields.size() != layout_.carried.size() || row.fields.empty())
        return false;
    const std::string_view last = row.fields.back();
    return last.data() + last.size() == row.text.data() + row.text.size();
}

void CsvTableWriter::write(const Record &row, const RowResult &result)
{
    if (result.outcome == RowOutcome::Blank) {
        csv_.end_record();
        return;
    }
    if (carried_as_read(row))
        csv_.fields_as_read(row);
    else
        for (const OutputLayout::Carried &column : layout_.carried)
            csv_.field(column.column < row.fields.size() ? row.fields[column.column] : no_text);
    results(result.results);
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
