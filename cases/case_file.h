#pragma once

#include "calc/paid_taxes.h"
#include "calc/tax_computation.h"
#include "cases/firm_details.h"
#include "cases/sector_references.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace cases {

// An inspector's case: the firm, the twenty texts of its computation, the
// taxes it paid and the row of sector references it was compared with, every
// text as it was typed.
struct Case {
    FirmDetails details;
    calc::InputTexts inputs;
    calc::RateTexts rates;
    // The name of the rate set the rates are, empty when they are no set's
    // (typed in the rate table window, or from a table's rate columns).
    std::string rate_set;
    // The taxes the firm paid for the period, as typed: in the order of
    // calc::paid_tax_columns, empty where not known.
    std::array<std::string, calc::paid_tax_count> paid;
    // The row of sector references the case file recorded (the one it was
    // compared with when saved); empty when the file has none.
    std::optional<tables::SectorReferenceRow> sector;

    bool operator==(const Case &) const = default;
};

// The columns of the firm details in a case file, in their order.
inline constexpr std::string_view name_column = "Наименование";
inline constexpr std::string_view inn_column = "ИНН";
inline constexpr std::string_view kpp_column = "КПП";
inline constexpr std::string_view period_column = "Период";
inline constexpr std::string_view inspector_column = "Инспектор";
inline constexpr std::string_view okved_column = "Код ОКВЭД";
inline constexpr std::string_view region_column = "Регион";

// A case file is a table that a spreadsheet opens and kalventa-batch
// computes: UTF-8 with a byte order mark, ";" between fields, CR LF, a
// header and one row. The row holds the firm details with its code of
// activity and region, the seven inputs and the thirteen rates under the
// batch program's column names (S ... y4, ст.1 ... ст.13), the rate set's
// name ("Набор ставок"), the paid taxes ("Уплачено НДС" …), the row of
// sector references recorded, "Десятичный разделитель" holding ",", and
// then the 27 results and the error column exactly as the batch program
// writes them for that row.
//
// Its numbers are written with the decimal comma, so that a spreadsheet
// set up for Russian reads them as numbers: the results, and the inputs
// and rates, whose "." and "," trade places ("16.67" is written "16,67",
// "12,5", which the windows refuse, "12.5"; a text without either stays as
// it is). Reading trades them back, so that every text comes back as it was
// typed; the batch program takes the decimal comma from the column, and so
// reads the inputs and rates as the windows do. The paid taxes and the
// sector references stay as typed: their windows take either separator.
//
// How a case file writes its numbers: with the decimal comma, as above; or
// with the point of the windows' texts, the texts as typed and no
// "Десятичный разделитель" (as the program's earlier version wrote case
// files, and as the register of cases keeps them, read by programs rather
// than people).
enum class CaseNumbers { decimal_comma, with_point };

// Writes the case to the file: written beside it and renamed into place, so
// that a failure leaves the old file whole. A case is a tax secret: a new
// file is readable by its user alone (0600); a file that is there keeps its
// mode and owner. Throws files::FileError naming the file.
void write_case(const std::string &path, const Case &kept, CaseNumbers numbers = CaseNumbers::decimal_comma);

// The longest text a field of the windows holds, in UTF-16 code units: a
// case file with a longer text is refused rather than cut.
inline constexpr std::size_t longest_text = 32767;

// Reads a case file. As in the batch program, only the seven input columns
// are required: a missing rate column is the rate table's design default,
// missing details are empty, and the results (computed anew when the case
// is opened) are not read. Texts come back exactly as they were typed, also
// texts that the computation or the details window refuse; the inputs and
// rates of a file without "Десятичный разделитель" holding "," (an earlier
// version's, which wrote them with the point, or a table written by hand)
// as they stand. Throws files::FileError naming the file and what is wrong:
// a file that cannot be read or is no regular file, a missing input column,
// a column named twice, no row or more than one, text that is not UTF-8 or
// longer than longest_text characters.
Case read_case(const std::string &path);

} // namespace cases
