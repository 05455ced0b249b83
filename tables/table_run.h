#pragma once

#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/table_writers.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace tables {

// What a run over a whole table came to.
struct RunSummary {
    // The rows computed, stopped or refused (blank lines not counted).
    std::size_t rows = 0;
    // Whether any row stopped or was refused.
    bool any_failed = false;
};

// Makes the writer of the output table once the input's form is settled.
using WriterMaker = std::function<std::unique_ptr<TableWriter>(const OutputLayout &, const OutputForm &)>;

// Computes every row of a table in order and writes it, streaming: a row
// is written as soon as it is computed, except that until the reader has
// settled the encoding and the decimal separator (at most deciding_rows
// rows) the computed rows wait, so that the whole output is written alike.
// rows_done is told the count of rows so far after each row. The writer is
// finished before the summary is returned.
RunSummary compute_table(TableReader &reader, const TableOptions &options, const WriterMaker &make_writer,
    const std::function<void(std::size_t rows)> &rows_done);

} // namespace tables
