#pragma once

#include "criteria/risk_criteria.h"
#include "files/byte_streams.h"
#include "tables/text_encoding.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// The sector's references a firm is compared with, by year, kind of activity
// (ОКВЭД) and region, as the tax service publishes the tax burden and the
// profitability by kind of activity each year, and the statistics service
// the average monthly wage by kind of activity and region. One row holds the
// texts as the inspector typed or imported them.
struct SectorReferenceRow {
    std::string year;
    // A class "46" or finer: "46.3", "46.31", "46.31.1", "46.31.11".
    std::string okved;
    // Two digits; empty for the whole country.
    std::string region;
    std::string tax_burden; // %
    std::string profitability; // of sold goods, %
    std::string assets_profitability; // %, may be empty
    std::string monthly_wage; // roubles, may be empty

    bool operator==(const SectorReferenceRow &) const = default;
};
using SectorReferenceTable = std::vector<SectorReferenceRow>;

// The columns of a table of references, in the order the program writes them.
inline constexpr std::array<std::string_view, 7> reference_columns{
    "Год",
    "Код ОКВЭД",
    "Регион",
    "Налоговая нагрузка, %",
    "Рентабельность проданных товаров, %",
    "Рентабельность активов, %",
    "Средняя зарплата, руб.",
};
inline constexpr std::size_t required_reference_columns = 5;

// The columns of a case file (and of a table made of case files) that record
// the row of sector references the case was compared with when it was
// saved, in order.
inline constexpr std::array<std::string_view, reference_columns.size()> recorded_reference_columns{
    "Год показателей отрасли",
    "Код ОКВЭД показателей отрасли",
    "Регион показателей отрасли",
    "Налоговая нагрузка отрасли (%)",
    "Рентабельность отрасли (%)",
    "Рентабельность активов отрасли (%)",
    "Зарплата в отрасли по региону (руб.)",
};

// The texts of a row in the order of reference_columns, and back.
std::array<std::string, reference_columns.size()> texts_of(const SectorReferenceRow &row);
SectorReferenceRow row_of(const std::array<std::string, reference_columns.size()> &texts);

// What is wrong with a row, in words for the user (naming the column), or
// nothing: a year of four digits, a code of the classifier's form, a region
// of two digits or none, the tax burden as a number, the others numbers or
// empty (a table's header has the profitability's column, but a row may
// leave it empty: an earlier version's averages have none). Numbers may be written as Russians write
// them: digit groups, a decimal comma.
std::optional<std::string> reference_fault(const SectorReferenceRow &row);

// A row's figures; a text that is not a number is missing.
calc::SectorReference figures_of(const SectorReferenceRow &row);

// Reads a table of references from a CSV in any form the batch program reads
// (UTF-8 or Windows-1251, ",", ";" or tab, decimal point or comma, digit
// groups): its columns found by name (spaces, case and "ё" aside), the
// optional ones may be missing. Blank lines are passed over. Throws
// files::FileError naming the source and the line of a missing column or a
// row that is wrong.
SectorReferenceTable read_reference_table(
    files::ByteSource &source, std::optional<Encoding> encoding = std::nullopt);

// Whether a code has the classifier's form: two digits, then up to three
// parts of one or two digits after a point ("46", "46.3", "46.31",
// "46.31.1", "46.31.11").
bool is_okved(std::string_view code);

// The latest year of the table's rows; nothing for an empty table.
std::optional<int> latest_year(const SectorReferenceTable &table);

// The model's firm: wholesale trade.
inline constexpr std::string_view default_okved = "46";

// The region of a taxpayer: the first two digits of its ИНН; empty when the
// ИНН does not start with two digits.
std::string region_of_inn(std::string_view inn);

// The row a firm is compared with: of the firm's year, the row whose code is
// the longest prefix of the firm's code, among its region's rows first and
// then among the country's (rows without a region). A code is a prefix of
// another when its digits are the other's first digits ("46.3" of "46.31").
struct ReferenceMatch {
    std::size_t row = 0;
    calc::SectorReference figures;
    // The row as documents name it: "46, регион 77, 2025", "46.3, вся страна,
    // 2024".
    std::string description;
};
std::optional<ReferenceMatch> find_reference(
    const SectorReferenceTable &table, int year, std::string_view okved, std::string_view region);

// How a firm without a match is told: "нет строки показателей отрасли для
// 46.31, регион 77, 2025".
std::string no_reference_text(int year, std::string_view okved, std::string_view region);

// The row of references a firm is compared with, and where it comes from:
// the table's row for its year, code and region; else the row its own
// columns record (a case file saves the row it was compared with); else
// none, and why.
struct ResolvedReference {
    enum class Source { table, recorded, none };
    Source source = Source::none;
    std::optional<SectorReferenceRow> row;
    calc::SectorReference figures;
    // "46, регион 77, 2025"; "46, 2023 (из файла расчета)"; or why there is
    // none.
    std::string description;
};
ResolvedReference resolve_reference(const SectorReferenceTable &table, std::optional<int> year,
    std::string_view okved, std::string_view region, const std::optional<SectorReferenceRow> &recorded);

} // namespace tables
