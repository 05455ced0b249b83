#pragma once

#include "calc/indicators.h"
#include "tables/sector_references.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace cases {

struct Case;

// The columns of a case file that record the row of sector references the
// case was compared with when it was saved.
inline constexpr const auto &case_reference_columns = tables::recorded_reference_columns;

// Where the program keeps the inspector's table of sector references:
// "sector-references.csv" in the settings folder.
std::string default_references_file();
// Where an earlier version kept one row of the sector's averages (year,
// tax burden, monthly wage): "sector-averages.csv" beside it.
std::string earlier_averages_file();

// The table kept in the file (none when it is missing). Without the file,
// the earlier version's averages, when that file is there, are its one row
// (a class 46 row for the whole country), and that file stays as it is.
// Read as every settings file is (open_settings_file). Throws
// files::FileError naming the file when it cannot be read, is refused or is
// no such table.
tables::SectorReferenceTable read_references(const std::string &path);

// Keeps the table in the file, a table a spreadsheet opens, written beside
// it and renamed into place (the folder made, the user's alone; a new file
// readable by the user alone). Throws files::FileError.
void write_references(const std::string &path, const tables::SectorReferenceTable &table);

// The row of references a case is compared with: the table's row for the
// case's year (of its period), code (its "Код ОКВЭД", else 46) and region
// (its "Регион", else its ИНН's); else the row its case file recorded; else
// none, and why.
using CaseReference = tables::ResolvedReference;
CaseReference reference_of(const Case &kept, const tables::SectorReferenceTable &table);

// The firm's code and region as the comparison takes them: its own, else
// wholesale trade (46) and the region of its ИНН.
std::string okved_of(const Case &kept);
std::string region_of(const Case &kept);

} // namespace cases
