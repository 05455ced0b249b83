#include "cases/sector_references.h"

#include "calc/number_text.h"
#include "cases/one_row_table.h"
#include "cases/settings_folder.h"
#include "files/file_error.h"

#include <cstdlib>
#include <stdexcept>

namespace cases {

namespace {

std::optional<double> number_of(const std::string &text)
{
    try {
        return calc::parse_number(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool is_year(std::string_view text)
{
    if (text.size() != 4)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return text[0] != '0';
}

// The value of a reference's number text, or the refusal naming its field.
double checked_number(ReferenceField field, std::string_view caption, const std::string &text)
{
    const std::string named = "Поле «" + std::string(caption) + "»";
    if (text.empty())
        throw ReferencesError(field, named + " не заполнено");
    double value = 0;
    try {
        value = calc::parse_number(text);
    } catch (const calc::InvalidNumberText &error) {
        std::string message = named + ": " + error.what();
        if (error.position() <= text.size() && text[error.position() - 1] == ',')
            message += ". " + std::string(calc::decimal_point_hint);
        throw ReferencesError(field, message);
    } catch (const calc::ArithmeticError &) {
        throw ReferencesError(
            field, named + ": число «" + calc::quoted_in_message(text) + "» слишком велико");
    }
    return value;
}

std::size_t reference_names(const tables::Record &header)
{
    std::size_t count = 0;
    for (const std::string_view name : header.fields)
        if (name == sector_year_column || name == sector_burden_column || name == sector_wage_column)
            ++count;
    return count;
}

} // namespace

ReferencesError::ReferencesError(ReferenceField field, const std::string &message)
    : std::runtime_error(message)
    , field_(field)
{
}

void check_references(const SectorReferences &references)
{
    if (references.empty())
        return;
    if (references.year.empty())
        throw ReferencesError(ReferenceField::year,
            "Поле «" + std::string(sector_year_caption)
                + "» не заполнено: заполните все три поля или оставьте все пустыми");
    if (!is_year(references.year))
        throw ReferencesError(ReferenceField::year,
            "Поле «" + std::string(sector_year_caption) + "»: «" + calc::quoted_in_message(references.year)
                + "» — не год; год записывается четырьмя цифрами, например 2023");
    checked_number(ReferenceField::tax_burden, sector_burden_caption, references.tax_burden);
    if (checked_number(ReferenceField::monthly_wage, sector_wage_caption, references.monthly_wage) < 0)
        throw ReferencesError(ReferenceField::monthly_wage,
            "Поле «" + std::string(sector_wage_caption) + "»: заработная плата не бывает меньше нуля");
}

std::optional<calc::SectorAverages> averages_of(const SectorReferences &references)
{
    if (!is_year(references.year))
        return std::nullopt;
    const auto burden = number_of(references.tax_burden);
    const auto wage = number_of(references.monthly_wage);
    if (!burden || !wage || *wage < 0)
        return std::nullopt;
    return calc::SectorAverages{*burden, *wage};
}

std::string default_references_file()
{
    return settings_folder() + "/sector-averages.csv";
}

SectorReferences read_references(const std::string &path)
{
    if (settings_file_missing(path))
        return {};
    const OneRowTable table = read_one_row_table(path, reference_names, "строки показателей");
    return SectorReferences{
        table.text(sector_year_column), table.text(sector_burden_column), table.text(sector_wage_column)};
}

void write_references(const std::string &path, const SectorReferences &references)
{
    write_small_table(path,
        {std::string(sector_year_column), std::string(sector_burden_column), std::string(sector_wage_column)},
        {{references.year, references.tax_burden, references.monthly_wage}});
}

} // namespace cases
