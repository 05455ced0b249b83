#include "tables/sector_references.h"

#include "files/file_error.h"
#include "files/quoted.h"
#include "tables/column_names.h"
#include "tables/csv.h"
#include "tables/number_fields.h"
#include "tables/table.h"

#include <algorithm>

namespace tables {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string digits_of(std::string_view code)
{
    std::string digits;
    for (const char c : code)
        if (c != '.')
            digits += c;
    return digits;
}

std::optional<double> number_of(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return number_field_value(text, decimal_separator_in(text).value_or(DecimalSeparator::Point));
}

std::string caption(std::size_t column)
{
    return files::quoted(reference_columns[column]);
}

std::size_t reference_names(const Record &header)
{
    std::size_t count = 0;
    for (const std::string_view name : header.fields)
        for (const std::string_view column : reference_columns)
            if (normalised_name(name) == normalised_name(column))
                ++count;
    return count;
}

} // namespace

// The classifier's form: two digits, then up to three parts of one or two
// digits after a point ("46", "46.3", "46.31", "46.31.1", "46.31.11").
bool is_okved(std::string_view code)
{
    if (code.size() < 2 || !all_digits(code.substr(0, 2)))
        return false;
    std::size_t at = 2;
    int parts = 0;
    while (at < code.size()) {
        if (code[at] != '.' || ++parts > 3)
            return false;
        const std::size_t end = code.find('.', at + 1);
        const std::string_view part =
            code.substr(at + 1, (end == std::string_view::npos ? code.size() : end) - at - 1);
        if (part.empty() || part.size() > 2 || !all_digits(part))
            return false;
        at += 1 + part.size();
    }
    return true;
}

std::array<std::string, reference_columns.size()> texts_of(const SectorReferenceRow &row)
{
    return {row.year, row.okved, row.region, row.tax_burden, row.profitability, row.assets_profitability,
        row.monthly_wage};
}

SectorReferenceRow row_of(const std::array<std::string, reference_columns.size()> &texts)
{
    return {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]};
}

std::optional<std::string> reference_fault(const SectorReferenceRow &row)
{
    if (row.year.size() != 4 || !all_digits(row.year) || row.year[0] == '0')
        return "столбец " + caption(0) + ": «" + row.year + "» — не год; год пишется четырьмя цифрами";
    if (!is_okved(row.okved))
        return "столбец " + caption(1) + ": «" + row.okved
            + "» — не код ОКВЭД; код пишется как 46, 46.3 или 46.31";
    if (!row.region.empty() && (row.region.size() != 2 || !all_digits(row.region)))
        return "столбец " + caption(2) + ": «" + row.region
            + "» — не код региона; код — две цифры (77), для всей страны столбец пуст";
    const std::string *numbers[] = {
        &row.tax_burden, &row.profitability, &row.assets_profitability, &row.monthly_wage};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string &text = *numbers[k];
        const std::size_t column = 3 + k;
        if (text.empty()) {
            if (column == 3)
                return "столбец " + caption(column) + " не заполнен";
            continue;
        }
        if (!number_of(text))
            return "столбец " + caption(column) + ": «" + text + "» — не число";
    }
    if (!row.monthly_wage.empty() && *number_of(row.monthly_wage) < 0)
        return "столбец " + caption(6) + ": зарплата не бывает меньше нуля";
    return std::nullopt;
}

calc::SectorReference figures_of(const SectorReferenceRow &row)
{
    return {number_of(row.tax_burden), number_of(row.profitability), number_of(row.assets_profitability),
        number_of(row.monthly_wage)};
}

SectorReferenceTable read_reference_table(files::ByteSource &source, std::optional<Encoding> encoding)
{
    DecodingSource decoded(source, encoding);
    CsvReader reader(decoded, 64 * 1024);
    Record header;
    if (!reader.read_header(header, reference_names))
        throw files::FileError(source.name(), "файл пуст: нет ни заголовка, ни строк показателей");
    std::array<std::optional<std::size_t>, reference_columns.size()> at{};
    for (std::size_t k = 0; k < header.fields.size(); ++k)
        for (std::size_t column = 0; column < reference_columns.size(); ++column)
            if (normalised_name(header.fields[k]) == normalised_name(reference_columns[column])) {
                if (at[column])
                    throw files::FileError(source.name(), header.line,
                        "столбец " + caption(column) + " встречается в заголовке дважды");
                at[column] = k;
            }
    std::string missing;
    for (std::size_t column = 0; column < required_reference_columns; ++column)
        if (!at[column])
            missing += (missing.empty() ? "" : ", ") + caption(column);
    if (!missing.empty())
        throw files::FileError(
            source.name(), header.line, "в заголовке нет столбцов показателей отрасли: " + missing);

    SectorReferenceTable table;
    Record row;
    while (reader.next(row)) {
        if (row.blank)
            continue;
        if (row.misquoted_field)
            throw files::FileError(source.name(), row.line, misquoted_fault(*row.misquoted_field));
        std::array<std::string, reference_columns.size()> texts;
        for (std::size_t column = 0; column < reference_columns.size(); ++column)
            if (at[column] && *at[column] < row.fields.size())
                texts[column] = std::string(row.fields[*at[column]]);
        const SectorReferenceRow reference = row_of(texts);
        if (const auto fault = reference_fault(reference))
            throw files::FileError(source.name(), row.line, *fault);
        table.push_back(reference);
    }
    return table;
}

std::optional<int> latest_year(const SectorReferenceTable &table)
{
    std::optional<int> latest;
    for (const SectorReferenceRow &row : table) {
        int year = 0;
        for (const char c : row.year)
            year = year * 10 + (c - '0');
        if (!latest || year > *latest)
            latest = year;
    }
    return latest;
}

std::string region_of_inn(std::string_view inn)
{
    if (inn.size() < 2 || !all_digits(inn.substr(0, 2)))
        return {};
    return std::string(inn.substr(0, 2));
}

std::optional<ReferenceMatch> find_reference(
    const SectorReferenceTable &table, int year, std::string_view okved, std::string_view region)
{
    const std::string year_text = std::to_string(year);
    const std::string firm_digits = digits_of(okved);
    for (const bool regional : {true, false}) {
        if (regional && region.empty())
            continue;
        std::optional<std::size_t> best;
        std::size_t best_length = 0;
        for (std::size_t row = 0; row < table.size(); ++row) {
            const SectorReferenceRow &reference = table[row];
            if (reference.year != year_text
                || (regional ? reference.region != region : !reference.region.empty()))
                continue;
            const std::string digits = digits_of(reference.okved);
            if (digits.empty() || !firm_digits.starts_with(digits) || digits.size() <= best_length)
                continue;
            best = row;
            best_length = digits.size();
        }
        if (best) {
            const SectorReferenceRow &reference = table[*best];
            return ReferenceMatch{*best, figures_of(reference),
                reference.okved + ", " + (regional ? "регион " + reference.region : std::string("вся страна"))
                    + ", " + reference.year};
        }
    }
    return std::nullopt;
}

ResolvedReference resolve_reference(const SectorReferenceTable &table, std::optional<int> year,
    std::string_view okved, std::string_view region, const std::optional<SectorReferenceRow> &recorded)
{
    ResolvedReference resolved;
    if (year) {
        if (const auto match = find_reference(table, *year, okved, region)) {
            resolved.source = ResolvedReference::Source::table;
            resolved.row = table[match->row];
            resolved.figures = match->figures;
            resolved.description = match->description;
            return resolved;
        }
    }
    if (recorded) {
        resolved.source = ResolvedReference::Source::recorded;
        resolved.row = recorded;
        resolved.figures = figures_of(*recorded);
        resolved.description = (recorded->okved.empty() ? std::string() : recorded->okved + ", ")
            + (recorded->region.empty() ? std::string() : "регион " + recorded->region + ", ")
            + recorded->year + " (из файла расчета)";
        return resolved;
    }
    resolved.description = year ? no_reference_text(*year, okved, region)
                                : std::string("период не указан: год показателей отрасли не известен");
    return resolved;
}

std::string no_reference_text(int year, std::string_view okved, std::string_view region)
{
    return "нет строки показателей отрасли для " + std::string(okved) + ", "
        + (region.empty() ? std::string("вся страна") : "регион " + std::string(region)) + ", "
        + std::to_string(year);
}

} // namespace tables
