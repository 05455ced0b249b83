#include "cases/case_file.h"

#include "cases/one_row_table.h"
#include "cases/rate_sets.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "tables/table.h"
#include "tables/table_writers.h"

#include <string_view>
#include <vector>

namespace cases {

namespace {

constexpr std::array<std::string_view, 7> detail_columns{
    name_column, inn_column, kpp_column, period_column, inspector_column, okved_column, region_column};

// The header of a case file without the results, and the row of a case, in
// the same order.
constexpr std::size_t case_columns = detail_columns.size() + calc::input_count + calc::rate_count + 1
    + calc::paid_tax_count + case_reference_columns.size();

template <typename Texts> void append(std::vector<std::string_view> &fields, const Texts &texts)
{
    for (const auto &text : texts)
        fields.emplace_back(text);
}

std::vector<std::string_view> case_header()
{
    std::vector<std::string_view> header;
    header.reserve(case_columns);
    append(header, detail_columns);
    append(header, calc::input_symbols);
    append(header, calc::rate_captions);
    header.push_back(rate_set_column);
    append(header, calc::paid_tax_columns);
    append(header, case_reference_columns);
    return header;
}

std::vector<std::string_view> case_row(
    const Case &kept, const std::array<std::string, case_reference_columns.size()> &sector)
{
    const FirmDetails &details = kept.details;
    std::vector<std::string_view> row;
    row.reserve(case_columns);
    for (const std::string *detail : {&details.name, &details.inn, &details.kpp, &details.period,
             &details.inspector, &details.okved, &details.region})
        row.emplace_back(*detail);
    append(row, kept.inputs);
    append(row, kept.rates);
    row.emplace_back(kept.rate_set);
    append(row, kept.paid);
    append(row, sector);
    return row;
}

// The length of a UTF-8 text in the units a window's field counts: UTF-16
// code units, two for a character beyond U+FFFF.
std::size_t field_length(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            count += byte >= 0xF0 ? 2 : 1;
    }
    return count;
}

} // namespace

void write_case(const std::string &path, const Case &kept)
{
    const auto sector = tables::texts_of(kept.sector.value_or(tables::SectorReferenceRow{}));
    tables::Record header;
    header.line = 1;
    header.fields = case_header();
    tables::Record row;
    row.line = 2;
    row.fields = case_row(kept, sector);

    files::OutputFile file(as_file_path(path), files::private_file_mode);
    // The results go through the batch program's own row computation and
    // table writer, so that the batch program computes a case file to the
    // same bytes. The texts are the windows' own, read with the point.
    tables::TableOptions options;
    options.encoding = tables::Encoding::Utf8;
    options.decimal = tables::DecimalSeparator::Point;
    const tables::TableColumns columns = tables::TableColumns::of(header, file.name());
    const tables::OutputLayout layout = tables::OutputLayout::of(
        std::vector<std::string>(header.fields.begin(), header.fields.end()), columns, options);
    const tables::OutputForm form{table_separator, std::string(table_line_end), true, tables::Encoding::Utf8,
        tables::DecimalSeparator::Point};
    tables::CsvTableWriter writer(file, layout, form);
    tables::RowResult result;
    tables::RowComputer(columns, options)
        .compute(row, tables::DecimalDecision::given(tables::DecimalSeparator::Point), result);
    writer.write(row, result);
    writer.finish();
    file.commit();
}

Case read_case(const std::string &path)
{
    const OneRowTable table = read_one_row_table(path, tables::TableColumns::known_names, "строки расчета");
    for (std::size_t k = 0; k < table.row.size(); ++k)
        if (field_length(table.row[k]) > longest_text)
            throw files::FileError(path, table.row_line,
                "в столбце «" + table.header[k] + "» текст длиннее " + std::to_string(longest_text)
                    + " символов: столько поле окна не вмещает");
    const tables::TableColumns columns = tables::TableColumns::of(table.header_record(), path);

    Case opened;
    // A detail column named twice is refused as an input column is.
    opened.details = FirmDetails{table.text(name_column), table.text(inn_column), table.text(kpp_column),
        table.text(period_column), table.text(inspector_column), table.text(okved_column),
        table.text(region_column)};
    for (std::size_t i = 0; i < calc::input_count; ++i)
        opened.inputs[i] = table.row[columns.inputs[i]];
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        const auto &column = columns.rates[r];
        opened.rates[r] = column ? table.row[*column] : std::string(calc::rate_design_texts[r]);
    }
    opened.rate_set = table.text(rate_set_column);
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax)
        opened.paid[tax] = table.text(calc::paid_tax_columns[tax]);
    // The row of references recorded, when its columns are there (an
    // earlier version's file holds the year, the burden and the wage).
    std::array<std::string, case_reference_columns.size()> sector;
    bool any_reference = false;
    for (std::size_t k = 0; k < case_reference_columns.size(); ++k) {
        sector[k] = table.text(case_reference_columns[k]);
        any_reference = any_reference || !sector[k].empty();
    }
    if (any_reference)
        opened.sector = tables::row_of(sector);
    return opened;
}

} // namespace cases
