#pragma once

#include "files/read_interruption.h"
#include "tables/csv.h"
#include "tables/memory_room.h"
#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/table_writers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tables {

// The course of a computation, shared with the thread that watches it.
struct ComputationProgress {
    // The rows read so far, and the rows computed so far.
    std::atomic<std::size_t> rows_read{0};
    std::atomic<std::size_t> rows_computed{0};
    // The input's bytes read so far, of input_size (0 when unknown).
    std::atomic<std::uint64_t> bytes_read{0};
    std::uint64_t input_size = 0;
    // The memory the table may take (memory_room()); none: no bound. A table
    // that would need more is refused: once its first rows show what its
    // size (input_size) will take, and at the latest when it takes it.
    std::optional<MemoryRoom> memory_room;
    // Set by the watcher (through stop()): the computation stops as soon as
    // it can.
    std::atomic<bool> cancel{false};
    // Ends a read of the input that waits for bytes (a pipe, a writer that
    // stalls) when the computation is stopped: give it to the input file.
    files::ReadInterruption interruption;

    // From the watching thread: the computation stops, its reading too.
    void stop() noexcept
    {
        cancel = true;
        interruption.interrupt();
    }
};

// A whole table read and computed, kept in memory: every row's fields and
// its result, in the input's order. The table window shows it, sorts and
// filters it, opens its rows and writes it out.
//
// The fields are kept packed, a block of rows at a time (one text per block
// and the ends of its fields), not as a string per field: a table of a
// million firms fits in a few hundred megabytes. Blank lines are no rows:
// they are kept as runs (where a run starts, and how long it is), so that
// the table is written with them where they were, and a run of any length
// costs one entry.
class ComputedTable {
public:
    ComputedTable(std::vector<std::string> header, TableColumns columns, TableOptions options);
    ~ComputedTable();
    ComputedTable(const ComputedTable &) = delete;
    ComputedTable &operator=(const ComputedTable &) = delete;

    const std::vector<std::string> &header() const { return header_; }
    const TableColumns &columns() const { return columns_; }
    const TableOptions &options() const { return options_; }
    const OutputLayout &layout() const { return layout_; }
    // The input's form, as the output follows it.
    const OutputForm &form() const { return form_; }
    // The warnings about the header's columns.
    const std::vector<std::string> &warnings() const { return columns_.warnings; }
    // How the table's decimal separator was decided.
    const DecimalDecision &decimal() const { return decimal_; }

    // The rows kept: every row but the blank lines.
    std::size_t size() const { return size_; }
    // The blank lines of the input, which are no rows.
    std::size_t blank_lines() const { return blank_lines_; }
    // Row `index`'s fields, as views into the table (valid while it lives).
    void row(std::size_t index, Record &record) const;
    // One field of a row; empty for a field a short row lacks.
    std::string_view field(std::size_t index, std::size_t column) const;
    const RowResult &result(std::size_t index) const;

    // The rows (firms), and those of them that stopped or were refused.
    std::size_t firms() const { return firms_; }
    std::size_t failed() const { return failed_; }

    // Writes every row and its result, and the blank lines, in the input's
    // order, and finishes the writer: what kalventa-batch writes for the
    // same table and options.
    void write(TableWriter &writer) const;
    // The same, counting the rows written (blank lines among them) into
    // `written`; stops with ComputationCancelled, the writer unfinished, as
    // soon as `cancel` is set.
    void write(TableWriter &writer, std::atomic<std::size_t> &written, const std::atomic<bool> &cancel) const;

    // The bytes the table takes, for the benchmark.
    std::size_t memory_bytes() const;

private:
    friend class TableComputation;
    friend std::unique_ptr<ComputedTable> compute_whole_table(files::ByteSource &source,
        const TableOptions &options, unsigned workers, ComputationProgress &progress);
    struct Block;

    std::vector<std::string> header_;
    TableColumns columns_;
    TableOptions options_;
    OutputLayout layout_;
    OutputForm form_;
    DecimalDecision decimal_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
    std::size_t blank_lines_ = 0;
    std::size_t firms_ = 0;
    std::size_t failed_ = 0;
};

// Thrown by compute_whole_table when the computation was cancelled.
class ComputationCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "отменено"; }
};

// Reads a table and computes every row, the reading on the calling thread
// and the computing on `workers` threads besides (at least one), a block of
// rows at a time. Each row is computed exactly as kalventa-batch computes
// it. Throws files::FileError as the reader does (the whole table is then
// refused, as the batch program refuses it), files::FileError for a table
// beyond progress.memory_room (the message points to kalventa-batch, which
// streams), and ComputationCancelled (also for a read ended by
// progress.interruption).
std::unique_ptr<ComputedTable> compute_whole_table(
    files::ByteSource &source, const TableOptions &options, unsigned workers, ComputationProgress &progress);

// The number of computing threads for this machine: one per processor.
unsigned computing_threads();

} // namespace tables
