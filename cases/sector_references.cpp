#include "cases/sector_references.h"

#include "calc/number_text.h"
#include "cases/one_row_table.h"
#include "files/file_error.h"
#include "files/file_failure.h"
#include "files/folders.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/own_file.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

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
    std::string folder;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char *home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.config";
    }
    return folder + "/kalventa/sector-averages.csv";
}

SectorReferences read_references(const std::string &path)
{
    std::optional<files::InputFile> file = files::open_own_file(path);
    if (!file)
        return {};
    const OneRowTable table = read_one_row_table(*file, reference_names, "строки показателей");
    return SectorReferences{
        table.text(sector_year_column), table.text(sector_burden_column), table.text(sector_wage_column)};
}

void write_references(const std::string &path, const SectorReferences &references)
{
    try {
        files::make_folders(files::folder_of(path));
    } catch (const files::FileFailure &failure) {
        throw files::file_error(path, failure);
    }
    files::OutputFile file(as_file_path(path), files::private_file_mode);
    tables::CsvWriter writer(file, table_separator, std::string(table_line_end));
    writer.byte_order_mark();
    writer.field(sector_year_column);
    writer.field(sector_burden_column);
    writer.field(sector_wage_column);
    writer.end_record();
    writer.field(references.year);
    writer.field(references.tax_burden);
    writer.field(references.monthly_wage);
    writer.end_record();
    writer.flush();
    file.commit();
}

} // namespace cases
