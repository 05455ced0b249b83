#include "tables/table_run.h"

#include <deque>

namespace tables {

RunSummary compute_table(TableReader &reader, const TableOptions &options, const WriterMaker &make_writer,
    const std::function<void(std::size_t rows)> &rows_done)
{
    const RowComputer computer(reader.columns(), options);
    const OutputLayout layout = OutputLayout::of(reader.header(), reader.columns(), options);
    std::unique_ptr<TableWriter> writer;
    // Rows computed before the reader settled, with their fields.
    std::deque<std::pair<StoredRow, RowResult>> waiting;
    const auto start_writing = [&] {
        writer = make_writer(layout, reader.output_form());
        Record kept;
        for (const auto &[row, result] : waiting) {
            row.view(kept);
            writer->write(kept, result);
        }
        waiting.clear();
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
            waiting.emplace_back(StoredRow::of(row), result);
        if (result.outcome != RowOutcome::Blank)
            rows_done(summary.rows);
    }
    if (!writer)
        start_writing();
    writer->finish();
    return summary;
}

} // namespace tables
