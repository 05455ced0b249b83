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
// burden and the contributions burden, with the sector's averages the
// three flags, and with the criteria "Критерий 1" … "Критерий 11",
// "Критериев", the actual tax burden where the input has paid taxes, and
// the row of references used.
struct OutputLayout {
    // A column of the input written back.
    struct Carried {
        // Its place in the input's rows.
        std::size_t column = 0;
        std::string header;
        // The input or rate it is read as: its numbers are numbers in a
        // workbook.
        std::optional<NamedColumn> named;
    };

    std::vector<Carried> carried;
    // The results headed by their captions ("Выручка" … "Рентабельность, %")
    // rather than their positions and symbols ("1 S" … "27 r").
    bool captions = false;
    bool indicators = false;
    bool flags = false;
    bool criteria = false;
    bool actual_burden = false;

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
    // A row of the input and its result. The row's carried fields are
    // written as they stand; a short row gets empty ones for those it
    // lacks. A blank row is an empty line (an empty row of a workbook).
    virtual void write(const Record &row, const RowResult &result) = 0;
    // Writes out what is held: the table is then whole. Throws files::FileError.
    virtual void finish() = 0;
};

// The output table in CSV, in the input's form: its separator, line ends,
// byte order mark and encoding; numbers with its decimal separator. Fields
// are quoted where RFC 4180 needs it.
class CsvTableWriter final : public TableWriter {
public:
    CsvTableWriter(files::ByteSink &sink, const OutputLayout &layout, const OutputForm &form);
    // The CSV writer writes through the writer's own encoding.
    CsvTableWriter(const CsvTableWriter &) = delete;
    CsvTableWriter &operator=(const CsvTableWriter &) = delete;

    void write(const Record &row, const RowResult &result) override;
    void finish() override;

private:
    char *number_text(char *out, double value) const;
    void number(double value);
    void results(const calc::ComputedResults &results);
    bool carried_as_read(const Record &row) const;

    EncodingSink encoded_;
    CsvWriter csv_;
    OutputLayout layout_;
    DecimalSeparator decimal_;
    // A number text holds digits, a sign, "E" and its point: only the
    // decimal comma can meet the separator.
    bool numbers_need_no_quotes_;
    // The carried columns are the input's columns, all of them in order.
    bool carries_every_column_ = false;
};

} // namespace tables
