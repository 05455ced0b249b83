#pragma once

#include "calc/tax_computation.h"
#include "tables/csv.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// The name of the column after the results that holds a row's error message.
inline constexpr std::string_view error_column = "Ошибка";

// The headers of the 27 result columns, position 1 first: the position and
// the quantity's symbol ("1 S", "2 x1", ... "5 НДСбюд", ... "27 r"), so that
// no result header is also the header of an input.
const std::array<std::string, calc::result_count> &result_headers();

// Whether a column of an input table holds the results of an earlier run: a
// result column, the error column or an indicator column, as the batch
// program and case files write them. Such a column is computed anew, not
// carried, so that a table of results computes again to the same table.
bool is_earlier_result(std::string_view header);

// How number texts are written in the user's tables.
enum class DecimalSeparator { Point, Comma };

// A number text from the user's table in the program's one grammar: with the
// decimal comma, "," and "." trade places, so that "12,5" reads as 12.5 and a
// "." is refused as "," is without it. Applied twice it gives the text back.
void to_number_grammar(std::string &text, DecimalSeparator separator);

// Where the columns of a table are, found from its header.
struct TableColumns {
    std::array<std::size_t, calc::input_count> inputs{};
    std::array<std::optional<std::size_t>, calc::rate_count> rates{};
    // The columns written back, in their order: every column but those of
    // an earlier run's results.
    std::vector<std::size_t> carried;
    std::size_t width = 0;

    // Throws FileError (naming the header's line) when one of the seven
    // inputs has no column, an input or rate names more than one column, or
    // the header's quotes are out of place.
    static TableColumns of(const Record &header, const std::string &file);

    // How many fields of a header are the names of inputs or rates.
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
    // The one row of a rates file: a header of rate names (ст.1 ... ст.13) and
    // one row of rates; a rate without a column, or with an empty cell, keeps
    // its design default. Throws FileError for a file that is not such a
    // table, holds a text that is not a number text, or is longer than
    // max_rates_file_bytes.
    static BaseRates read(ByteSource &source, DecimalSeparator separator);
};

// What became of a row.
enum class RowOutcome { Computed, Stopped, Refused, Blank };

// Computes the rows of one table and writes the output table: every input
// column unchanged, then the 27 results, then the error column.
class RowComputer {
public:
    RowComputer(
        const TableColumns &columns, const BaseRates &base, DecimalSeparator separator, CsvWriter &out);

    void write_header(const Record &header);
    RowOutcome write_row(const Record &row);

private:
    void deliver(double value);
    RowOutcome computed_row(const Record &row);
    void refuse(const std::string &message);
    std::string refusal_text(const std::string &message) const;

    TableColumns columns_;
    BaseRates base_;
    DecimalSeparator separator_;
    CsvWriter &out_;
    calc::ResultSink sink_;
    calc::InputTexts inputs_;
    calc::RateTexts rates_;
    std::size_t delivered_ = 0;
    bool results_need_no_quotes_;
};

} // namespace tables
