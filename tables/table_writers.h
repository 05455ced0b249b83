#pragma once

#include "tables/column_names.h"
#include "tables/csv.h"
#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/text_encoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tables {

// The columns of an output table: the carried columns of the input, the 27
// results, the error column, then with the indicators the comparable
// burden and the contributions burden, and with the sector's averages the
// three flags.
struct OutputLayout {
    // The carried columns' headers, in their order.
    std::vector<std::string> carried_headers;
    // For each carried column, the input or rate it is read as: its
    // numbers are numbers in a workbook.
    std::vector<std::optional<NamedColumn>> carried_columns;
    bool indicators = false;
    bool flags = false;

    static OutputLayout of(
        const std::vector<std::string> &header, const TableColumns &columns, const TableOptions &options);
    // Every header, in order.
    std::vector<std::string> headers() const;
};

// Writes computed rows as an output table. The header is written when the
// writer is made.
class TableWriter {
public:
    virtual ~TableWriter() = default;
    // A blank row is an empty line (an empty row of a workbook).
    virtual void write(const RowResult &row) = 0;
    // Writes out what is held: the table is then whole. Throws FileError.
    virtual void finish() = 0;
};

// The output table in CSV, in the input's form: its separator, line ends,
// byte order mark and encoding; numbers with its decimal separator. Fields
// are quoted where RFC 4180 needs it.
class CsvTableWriter final : public TableWriter {
public:
    CsvTableWriter(ByteSink &sink, const OutputLayout &layout, const OutputForm &form);

    void write(const RowResult &row) override;
    void finish() override;

private:
    void number(const std::string &text);

    EncodingSink encoded_;
    CsvWriter csv_;
    OutputLayout layout_;
    DecimalSeparator decimal_;
    // A number text holds digits, a sign, "E" and its point: only the
    // decimal comma can meet the separator.
    bool numbers_need_no_quotes_;
};

} // namespace tables
