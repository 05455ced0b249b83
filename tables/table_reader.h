#pragma once

#include "tables/csv.h"
#include "tables/number_fields.h"
#include "tables/table.h"
#include "tables/text_encoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tables {

// How many rows of a table may pass before what its bytes and fields have
// not decided is settled: the encoding (UTF-8) and the decimal separator
// (the point). Until then the output waits, so that all of it is written
// alike.
inline constexpr std::size_t deciding_rows = 1000;

// A row of a table kept beyond the reading of the next one.
struct StoredRow {
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool blank = false;
    std::optional<std::size_t> misquoted_field;

    static StoredRow of(const Record &record);
    // The row as a Record whose fields view this row's texts (valid while
    // this row is unchanged).
    void view(Record &record) const;
};

// How the input table is written, as far as the output table follows it.
struct OutputForm {
    char separator = ',';
    std::string line_end = "\n";
    bool byte_order_mark = false;
    Encoding encoding = Encoding::Utf8;
    DecimalSeparator decimal = DecimalSeparator::Point;
};

// Reads a table of firms: its header, then its rows, decoded to UTF-8.
//
// The encoding and the decimal separator are those of the options, or
// decided as the table is read: the encoding by the first bytes outside
// ASCII (DecodingSource), the decimal separator by the first row (of the
// header's width) whose "Десятичный разделитель" says "," or ".", or whose
// number field (an input or rate) holds a "." or a "," (the first such
// field, its last one). What is still undecided after deciding_rows rows, or at
// the end of the table, is settled: UTF-8 and the point. A row read before
// the decimal separator is decided has neither in its number fields, so it
// computes alike under both.
class TableReader {
public:
    // Reads the header. Throws files::FileError for an empty input, a header
    // without the seven inputs, a name twice, or bytes of no encoding.
    TableReader(files::ByteSource &source, const TableOptions &options);
    // The CSV reader reads through the reader's own decoding.
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;

    const std::string &file() const { return decoding_.name(); }
    // The header's fields.
    const std::vector<std::string> &header() const { return header_; }
    const TableColumns &columns() const { return columns_; }
    // The warnings about the header's columns, with the file and line.
    const std::vector<std::string> &warnings() const { return columns_.warnings; }

    // The next row; false at the end of the table, where what is undecided
    // is settled. Throws files::FileError as the CSV reader and the decoding do.
    bool next(Record &row);

    const DecimalDecision &decimal() const { return decimal_; }
    std::optional<Encoding> encoding() const { return decoding_.encoding(); }
    // Whether both the encoding and the decimal separator are final.
    bool settled() const { return decimal_.final() && decoding_.encoding().has_value(); }
    // Makes both final now.
    void settle();

    // The form of the input, for its output: settles first.
    OutputForm output_form();

private:
    void decide_separator(const Record &row);

    DecodingSource decoding_;
    CsvReader reader_;
    std::vector<std::string> header_;
    TableColumns columns_;
    // The input and rate columns, in the header's order.
    std::vector<std::size_t> number_columns_;
    DecimalDecision decimal_;
    std::size_t rows_ = 0;
};

} // namespace tables
