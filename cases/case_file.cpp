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

// The separator a case file's numbers are written with, as its column
// "Десятичный разделитель" says it.
constexpr std::string_view comma_said = ",";

// The text of an input or a rate as a file with the decimal comma holds it,
// and back: "." and "," trade places. Applied twice it gives the text back.
std::string with_decimal_comma(std::string text)
{
    tables::to_number_grammar(text, tables::DecimalSeparator::Comma);
    return text;
}

template <typename Texts> void append(std::vector<std::string_view> &fields, const Texts &texts)
{
    for (const auto &text : texts)
        fields.emplace_back(text);
}

// The header of a case file without the results, and the row of a case, in
// the same order; the column that says the decimal comma last, in a file
// that has it.
struct CaseRecord {
    std::array<std::string, calc::input_count> inputs;
    std::array<std::string, calc::rate_count> rates;
    std::array<std::string, case_reference_columns.size()> sector;
    tables::Record header;
    tables::Record row;

    CaseRecord(const Case &kept, CaseNumbers numbers)
        : sector(tables::texts_of(kept.sector.value_or(tables::SectorReferenceRow{})))
    {
        const bool comma = numbers == CaseNumbers::decimal_comma;
        for (std::size_t i = 0; i < calc::input_count; ++i)
            inputs[i] = comma ? with_decimal_comma(kept.inputs[i]) : kept.inputs[i];
        for (std::size_t r = 0; r < calc::rate_count; ++r)
            rates[r] = comma ? with_decimal_comma(kept.rates[r]) : kept.rates[r];

        header.line = 1;
        append(header.fields, detail_columns);
        append(header.fields, calc::input_symbols);
        append(header.fields, calc::rate_captions);
        header.fields.push_back(rate_set_column);
        append(header.fields, calc::paid_tax_columns);
        append(header.fields, case_reference_columns);

        const FirmDetails &details = kept.details;
        row.line = 2;
        for (const std::string *detail : {&details.name, &details.inn, &details.kpp, &details.period,
                 &details.inspector, &details.okved, &details.region})
            row.fields.emplace_back(*detail);
        append(row.fields, inputs);
        append(row.fields, rates);
        row.fields.emplace_back(kept.rate_set);
        append(row.fields, kept.paid);
        append(row.fields, sector);

        if (comma) {
            header.fields.push_back(tables::decimal_separator_column_name);
            row.fields.push_back(comma_said);
        }
    }
    // The fields are views into the texts above.
    CaseRecord(const CaseRecord &) = delete;
    CaseRecord &operator=(const CaseRecord &) = delete;
};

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

void write_case(const std::string &path, const Case &kept, CaseNumbers numbers)
{
    const CaseRecord record(kept, numbers);
    const tables::DecimalSeparator separator = numbers == CaseNumbers::decimal_comma
        ? tables::DecimalSeparator::Comma
        : tables::DecimalSeparator::Point;

    files::OutputFile file(as_file_path(path), files::private_file_mode);
    // The results go through the batch program's own row computation and
    // table writer, reading the row with the separator the batch program
    // takes for it (the one "Десятичный разделитель" says, else the point
    // of the windows' texts), so that it computes a case file to the same
    // bytes.
    tables::TableOptions options;
    options.encoding = tables::Encoding::Utf8;
    options.decimal = separator;
    const tables::TableColumns columns = tables::TableColumns::of(record.header, file.name());
    const tables::OutputLayout layout = tables::OutputLayout::of(
        std::vector<std::string>(record.header.fields.begin(), record.header.fields.end()), columns, options);
    const tables::OutputForm form{
        table_separator, std::string(table_line_end), true, tables::Encoding::Utf8, separator};
    tables::CsvTableWriter writer(file, layout, form);
    tables::RowResult result;
    const tables::DecimalDecision decided = numbers == CaseNumbers::decimal_comma
        ? tables::DecimalDecision{separator, tables::DecimalDecision::Source::Line, record.row.line}
        : tables::DecimalDecision::given(separator);
    tables::RowComputer(columns, options).compute(record.row, decided, result);
    writer.write(record.row, result);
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

    // A file that says its numbers are written with the decimal comma has
    // its inputs and rates turned back into the windows' texts; one that
    // does not (an earlier version's, or a table written by hand) holds
    // them as they stand.
    const bool comma = table.text(tables::decimal_separator_column_name) == comma_said;
    const auto typed = [comma](const std::string &text) { return comma ? with_decimal_comma(text) : text; };

    Case opened;
    // A detail column named twice is refused as an input column is.
    opened.details = FirmDetails{table.text(name_column), table.text(inn_column), table.text(kpp_column),
        table.text(period_column), table.text(inspector_column), table.text(okved_column),
        table.text(region_column)};
    for (std::size_t i = 0; i < calc::input_count; ++i)
        opened.inputs[i] = typed(table.row[columns.inputs[i]]);
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        const auto &column = columns.rates[r];
        opened.rates[r] = column ? typed(table.row[*column]) : std::string(calc::rate_design_texts[r]);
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
