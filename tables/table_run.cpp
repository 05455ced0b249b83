#include "tables/table_run.h"

#include <deque>

namespace tables {

RunSummary compute_table(TableReader &reader, const TableOptions &options, const WriterMaker &make_writer,
    const std::function<void(std::size_t rows)> &rows_done)
{
    const RowComputer computer(reader.columns(), options);
    const OutputLayout layout = OutputLayout::of(reader.header(), reader.columns(), options);
    std::unique_ptr<TableWriter> writer;
    std::deque<RowResult> waiting;
    const auto start_writing = [&] {
        writer = make_writer(layout, reader.output_form());
        for (const RowResult &row : waiting)
            writer->write(row);
        waiting.clear();
    };

    RunSummary summary;
    Record record;
    RowResult row;
    while (reader.next(record)) {
        computer.compute(record, reader.decimal(), row);
        if (row.outcome != RowOutcome::Blank) {
            ++summary.rows;
            summary.any_failed = summary.any_failed || row.outcome != RowOutcome::Computed;
        }
        if (!writer && reader.settled())
            start_writing();
        if (writer)
            writer->write(row);
        else
            waiting.push_back(row);
        if (row.outcome != RowOutcome::Blank)
            rows_done(summary.rows);
    }
    if (!writer)
        start_writing();
    writer->finish();
    return summary;
}

} // namespace tables
