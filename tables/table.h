#pragma once

#include "calc/indicators.h"
#include "calc/paid_taxes.h"
#include "calc/tax_computation.h"
#include "criteria/risk_criteria.h"
#include "tables/column_names.h"
#include "tables/csv.h"
#include "tables/number_fields.h"
#include "tables/sector_references.h"
#include "tables/text_encoding.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// The name of the column after the results that holds a row's error message.
inline constexpr std::string_view error_column = "Ошибка";
// The column that names the row of references a firm was compared with.
inline constexpr std::string_view reference_row_column = "Строка показателей отрасли";

// The headers of the 27 result columns, position 1 first: the position and
// the quantity's symbol ("1 S", "2 x1", ... "5 НДСбюд", ... "27 r"), so that
// no result header is also the header of an input.
const std::array<std::string, calc::result_count> &result_headers();

// The 27 results' names in Russian, position 1 first, as a reader of a
// spreadsheet knows them: "Выручка", "НДС с выручки", … "Налог на прибыль",
// "Чистая прибыль", "Сумма всех налогов", "Налоговое бремя, %",
// "Рентабельность, %"; no two alike. The results' headers of a table
// written with captions (OutputLayout::captions, kalventa-batch
// --captions).
const std::array<std::string, calc::result_count> &result_captions();

// Whether a column of an input table holds the results of an earlier run: a
// result column, the error column or an indicator column, as the batch
// program and case files write them. Such a column is computed anew, not
// carried, so that a table of results computes again to the same table.
bool is_earlier_result(std::string_view header);
// The same for a column of a header, which also knows the results headed by
// their captions: the 27 captions in a row, in their order, as a table of
// results written with them holds them. Only the whole row of them counts,
// so that a column with one such name alone ("Выручка", also an input's
// name; "Налог на прибыль") is read or carried as it always was.
bool is_earlier_result(const std::vector<std::string_view> &header, std::size_t column);

// The columns of a table that say which firm and period a row is, and what
// it paid: found by name (spaces, case and "ё" aside), carried as they are.
struct FirmColumns {
    std::optional<std::size_t> inn; // "ИНН"
    std::optional<std::size_t> period; // "Период", "ММ.ГГГГ"
    std::optional<std::size_t> okved; // "Код ОКВЭД"
    std::optional<std::size_t> region; // "Регион"
    // "Уплачено НДС" … "Уплачено прочие налоги".
    std::array<std::optional<std::size_t>, calc::paid_tax_count> paid{};
    // The row of references a case file recorded ("Год показателей отрасли" …).
    std::array<std::optional<std::size_t>, recorded_reference_columns.size()> recorded{};
    // "Десятичный разделитель": the decimal separator its number fields are
    // written with, as a case file says it.
    std::optional<std::size_t> decimal;

    bool any_paid() const;
};

inline constexpr std::string_view inn_column_name = "ИНН";
inline constexpr std::string_view period_column_name = "Период";
inline constexpr std::string_view okved_column_name = "Код ОКВЭД";
inline constexpr std::string_view region_column_name = "Регион";
// A column whose field "," or "." says the decimal separator of its row's
// number fields: the column a case file writes. It decides the separator as
// a number field holding one would.
inline constexpr std::string_view decimal_separator_column_name = "Десятичный разделитель";

// The decimal separator such a field says: "," or "."; nothing for any
// other text.
std::optional<DecimalSeparator> separator_named(std::string_view field);

// The year of a period "ММ.ГГГГ" (a one-digit month allowed); nothing for
// any other text.
std::optional<int> period_year(std::string_view period);

// Where the columns of a table are, found from its header.
struct TableColumns {
    std::array<std::size_t, calc::input_count> inputs{};
    std::array<std::optional<std::size_t>, calc::rate_count> rates{};
    // The columns written back, in their order: every column but those of
    // an earlier run's results.
    std::vector<std::size_t> carried;
    FirmColumns firm;
    std::size_t width = 0;
    // A header that looks like an input or a rate but names none is
    // carried; each such header has a warning here, with the file and line.
    std::vector<std::string> warnings;

    // The input or rate a column is read as, if any.
    std::optional<NamedColumn> named(std::size_t column) const;

    // Columns are matched by named_column(). Throws files::FileError (naming the
    // header's line) when one of the seven inputs has no column, two
    // columns name the same input or rate, or the header's quotes are out
    // of place.
    static TableColumns of(const Record &header, const std::string &file);

    // How many fields of a header name inputs or rates.
    static std::size_t known_names(const Record &header);
};

// The largest rates file read: its header and row of thirteen rates take a
// few hundred bytes.
inline constexpr std::size_t max_rates_file_bytes = 64 * 1024;

// The rate table a row uses for the rates it has no cell for: the design
// defaults, or the rates of a rates file, as number texts in the program's
// grammar.
struct BaseRates {
    calc::RateTexts texts;

    static BaseRates design_defaults();
    // The one row of a rates file, already decoded: a header of rate names
    // (ст.1 ... ст.13, or the rates' captions) and one row of rates; a rate
    // without a column, or with an empty cell, keeps its design default.
    // Without a separator given, the file's own first rate holding a "." or
    // "," decides it. Throws files::FileError for a file that is not such a table or
    // holds a text that is not a number text, or is longer than
    // max_rates_file_bytes.
    static BaseRates read(files::ByteSource &source, std::optional<DecimalSeparator> separator);
};

// What a table is read and computed with: the options shared by the batch
// program and the windows.
struct TableOptions {
    // The input's encoding; nothing: decided from its bytes.
    std::optional<Encoding> encoding;
    // The decimal separator of number fields; nothing: decided by the first
    // number field holding one.
    std::optional<DecimalSeparator> decimal;
    // The rates of rows without their own.
    BaseRates rates = BaseRates::design_defaults();
    // The comparable burden and the contributions burden after the error
    // column.
    bool indicators = false;
    // With the indicators, the flags against these averages.
    std::optional<calc::SectorReference> sector;
    // The tax service's criteria for each row, with the indicators: the
    // sector's figures from the row of these references that matches the
    // firm's year, code and region (none: the criteria that need them have
    // no data).
    bool criteria = false;
    std::shared_ptr<const SectorReferenceTable> references;
    // The year of rows without a period.
    std::optional<int> year;
};

// What became of a row.
enum class RowOutcome { Computed, Stopped, Refused, Blank };

// One row computed: what the output tables show of it beside the row's own
// fields (which the row keeps: the writers take both).
struct RowResult {
    RowOutcome outcome = RowOutcome::Blank;
    // The line of the input where the row starts.
    std::size_t line = 0;
    // The results delivered before the computation ended or stopped.
    calc::ComputedResults results;
    // The message as the error box shows it; empty when computed.
    std::string error;
    // With TableOptions::indicators.
    calc::Indicators indicators;
    // With TableOptions::sector.
    calc::Flags flags;
    // With TableOptions::criteria: the answers of the criteria 1, 3, 5, 7
    // and 11, the actual tax burden where the row gives paid taxes, and the
    // row of references used ("46, регион 77, 2025"), or why none was.
    std::array<criteria::Answer, criteria::single_period_numbers.size()> criteria{};
    std::optional<double> actual_burden;
    std::string reference;
    // The year of that row of references; 0 without one.
    int reference_year = 0;

    std::size_t criteria_met() const;

    // The output window's text of a result (position 1 to 27) without its
    // padding, with "." as the decimal point; empty when not delivered.
    std::string result_text(std::size_t position) const;
};

// Why a record cannot be a row of its table, in words that follow the name
// of its file and line ("firms.csv, строка 3: в строке полей: 7, а столбцов
// в заголовке: 8"); a row's Ошибка column states them as a sentence.
std::string field_count_fault(std::size_t fields, std::size_t columns);
std::string misquoted_fault(std::size_t field);

// A value as the output tables write it (the output window's text without
// its padding, "." as the decimal point).
std::string table_number_text(double value);

// Computes the rows of one table. compute() is const and keeps nothing
// between rows, so that several threads may each compute rows with one
// RowComputer.
class RowComputer {
public:
    RowComputer(const TableColumns &columns, const TableOptions &options);

    // The row's result, into `result` (whose storage is reused). A row whose
    // fields hold no decimal separator computes alike under both.
    void compute(const Record &row, const DecimalDecision &decimal, RowResult &result) const;

    // The twenty texts a row gives the computation, in the program's
    // grammar: what the input and rate table windows would hold for it (a
    // rate without a cell is the base rate; a field a short row lacks is
    // empty).
    void texts_of(const Record &row, DecimalSeparator separator, calc::InputTexts &inputs,
        calc::RateTexts &rates) const;

    const TableColumns &columns() const { return columns_; }

private:
    void refuse(RowResult &result, RowOutcome outcome, const std::string &message) const;
    void compute_criteria(const Record &row, const DecimalDecision &decimal,
        std::optional<double> average_wage, RowResult &result) const;
    std::string refusal_text(
        const Record &row, const calc::InvalidNumberText &error, const DecimalDecision &decimal) const;

    TableColumns columns_;
    TableOptions options_;
};

} // namespace tables
