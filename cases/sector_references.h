#pragma once

#include "calc/indicators.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cases {

// The sector's averages a firm is compared with, as the inspector typed them
// from the tax service's yearly publication: the year they are for, the
// sector's average tax burden in percent and its average monthly wage in the
// firm's region in roubles, as number texts. All three are empty when none
// are entered.
struct SectorReferences {
    std::string year;
    std::string tax_burden;
    std::string monthly_wage;

    bool operator==(const SectorReferences &) const = default;
    bool empty() const { return year.empty() && tax_burden.empty() && monthly_wage.empty(); }
};

// The names of the references in the window and in the columns of a table.
inline constexpr std::string_view sector_year_caption = "Год";
inline constexpr std::string_view sector_burden_caption = "Налоговая нагрузка в отрасли, %";
inline constexpr std::string_view sector_wage_caption = "Среднемесячная зарплата в отрасли по региону, руб.";
inline constexpr std::string_view sector_year_column = "Год показателей отрасли";
inline constexpr std::string_view sector_burden_column = "Налоговая нагрузка отрасли (%)";
inline constexpr std::string_view sector_wage_column = "Зарплата в отрасли по региону (руб.)";

// Which reference a refusal is about.
enum class ReferenceField { year, tax_burden, monthly_wage };

class ReferencesError : public std::runtime_error {
public:
    ReferencesError(ReferenceField field, const std::string &message);
    ReferenceField field() const noexcept { return field_; }

private:
    ReferenceField field_;
};

// Checks the references for the window's "ОК": all three empty, or a year of
// four digits and two number texts of at least 0. Throws ReferencesError
// for the first that fails.
void check_references(const SectorReferences &references);

// The averages as numbers, when all three references are there and right;
// nothing otherwise.
std::optional<calc::SectorAverages> averages_of(const SectorReferences &references);

// Where the program keeps the references between runs: the file
// "kalventa/sector-averages.csv" in the user's settings folder
// ($XDG_CONFIG_HOME, or ~/.config when it is not set).
std::string default_references_file();

// The references kept in a file: a table as a case file writes them (a
// header of the three columns and one row). A missing file holds none. The
// file is read only when it, its folders and any link on the way are the
// user's own (files/own_file.h). Throws files::FileError naming the file
// when it cannot be read, is refused (naming what another user owns) or is
// no such table.
SectorReferences read_references(const std::string &path);

// Keeps the references in the file, creating its folder: written beside it
// and renamed into place, so a failure leaves the old file whole. A new file
// is readable by its user alone (0600). Throws files::FileError.
void write_references(const std::string &path, const SectorReferences &references);

} // namespace cases
