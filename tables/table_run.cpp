#include "tables/table_run.h"

#include <deque>

namespace tables {

RunSummary compute_table(TableReader &reader, const TableOptions &options, const WriterMaker &make_writer,
    const std::function<void(std::size_t rows)> &rows_done)
{
    const RowComputer computer(reader.columns(), options);
    const OutputLayout layout = OutputLayout::of(reader.header(), reader.columns(), options);
    std::unique_ptr<TableWriter> writer;
    // Rows computed before the reader settled, with their fields; blank
    // lines one after another wait as one entry, however many they are.
    struct Waiting {
        StoredRow row;
        RowResult result;
        std::size_t lines = 1;
    };
    std::deque<Waiting> waiting;
    const auto start_writing = [&] {
        writer = make_writer(layout, reader.output_form());
        Record kept;
        for (Waiting &entry : waiting) {
            entry.row.view(kept);
            for (std::size_t k = 0; k < entry.lines; ++k) {
                kept.line = entry.result.line = entry.row.line + k;
                writer->write(kept, entry.result);
            }
        }
        waiting.clear();
    };
    const auto wait = [&waiting](const Record &row, const RowResult &result) {
        if (row.blank && !waiting.empty() && waiting.back().row.blank
            && waiting.back().row.line + waiting.back().lines == row.line) {
            ++waiting.back().lines;
            return;
        }
        waiting.push_back({StoredRow::of(row), result});
    };

    RunSummary summary;
    Record row;
    RowResult result;
    while (reader.next(row)) {
        computer.compute(row, reader.decimal(), result);
        if (result.outcome != RowOutcome::Blank) {
            ++summary.rows;
            summary.any_failed = summary.any_failed || result.outcome != RowOutcome::Computed;
        }
        if (!writer && reader.settled())
            start_writing();
        if (writer)
            writer->write(row, result);
        else
            wait(row, result);
        if (result.outcome != RowOutcome::Blank)
            rows_done(summary.rows);
    }
    if (!writer)
        start_writing();
    writer->finish();
    return summary;
}

} // namespace tables
