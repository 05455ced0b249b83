#include "cases/sector_references.h"

#include "cases/case_file.h"
#include "cases/firm_details.h"
#include "cases/one_row_table.h"
#include "cases/settings_folder.h"
#include "files/byte_streams.h"
#include "files/file_error.h"
#include "files/folders.h"
#include "files/input_file.h"

#include <vector>

namespace cases {

namespace {

std::size_t earlier_names(const tables::Record &header)
{
    std::size_t count = 0;
    for (const std::string_view name : header.fields)
        for (const std::size_t k : {0, 3, 6})
            if (name == case_reference_columns[k])
                ++count;
    return count;
}

// The earlier version's one row: the year, the burden and the wage it was
// given for the sector of the model's firm.
std::optional<tables::SectorReferenceRow> earlier_averages(const std::string &path)
{
    std::optional<files::InputFile> file = open_settings_file(path);
    if (!file)
        return std::nullopt;
    const OneRowTable earlier = read_one_row_table(*file, earlier_names, "строки показателей");
    tables::SectorReferenceRow row;
    row.year = earlier.text(case_reference_columns[0]);
    row.okved = std::string(tables::default_okved);
    row.tax_burden = earlier.text(case_reference_columns[3]);
    row.monthly_wage = earlier.text(case_reference_columns[6]);
    if (tables::reference_fault(row))
        return std::nullopt;
    return row;
}

} // namespace

std::string default_references_file()
{
    return settings_folder() + "/sector-references.csv";
}

std::string earlier_averages_file()
{
    return settings_folder() + "/sector-averages.csv";
}

tables::SectorReferenceTable read_references(const std::string &path)
{
    std::optional<files::InputFile> file = open_settings_file(path);
    if (!file) {
        const std::string earlier = files::folder_of(path) + "/sector-averages.csv";
        if (const auto row = earlier_averages(earlier))
            return {*row};
        return {};
    }
    files::MemorySource source(path, read_small_file(*file));
    return tables::read_reference_table(source, tables::Encoding::Utf8);
}

void write_references(const std::string &path, const tables::SectorReferenceTable &table)
{
    std::vector<std::string> header(tables::reference_columns.begin(), tables::reference_columns.end());
    std::vector<std::vector<std::string>> rows;
    for (const tables::SectorReferenceRow &row : table) {
        const auto texts = tables::texts_of(row);
        rows.emplace_back(texts.begin(), texts.end());
    }
    write_small_table(path, header, rows);
}

std::string okved_of(const Case &kept)
{
    return kept.details.okved.empty() ? std::string(tables::default_okved) : kept.details.okved;
}

std::string region_of(const Case &kept)
{
    return kept.details.region.empty() ? tables::region_of_inn(kept.details.inn) : kept.details.region;
}

CaseReference reference_of(const Case &kept, const tables::SectorReferenceTable &table)
{
    const std::optional<Month> month = month_of(kept.details.period);
    return tables::resolve_reference(table, month ? std::optional<int>(month->year) : std::nullopt,
        okved_of(kept), region_of(kept), kept.sector);
}

} // namespace cases
