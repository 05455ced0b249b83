#pragma once

#include "tables/csv.h"
#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/table_writers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Set by the watcher: the computation stops as soon as it can.
    std::atomic<bool> cancel{false};
};

// A whole table read and computed, kept in memory: every row's fields and
// its result, in the input's order, blank rows among them. The table
// window shows it, sorts and filters it, opens its rows and writes it out.
//
// The fields are kept packed, a block of rows at a time (one text per block
// and the ends of its fields), not as a string per field: a table of a
// million firms fits in a few hundred megabytes.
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

    // The rows, blank ones among them.
    std::size_t size() const { return size_; }
    // Row `index`'s fields, as views into the table (valid while it lives).
    void row(std::size_t index, Record &record) const;
    // One field of a row; empty for a field a short row lacks.
    std::string_view field(std::size_t index, std::size_t column) const;
    const RowResult &result(std::size_t index) const;

    // The rows that are not blank, and those of them that stopped or were
    // refused.
    std::size_t firms() const { return firms_; }
    std::size_t failed() const { return failed_; }

    // Writes every row and its result, in the input's order, and finishes
    // the writer: what kalventa-batch writes for the same table and options.
    void write(TableWriter &writer) const;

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
// refused, as the batch program refuses it), and ComputationCancelled.
std::unique_ptr<ComputedTable> compute_whole_table(
    files::ByteSource &source, const TableOptions &options, unsigned workers, ComputationProgress &progress);

// The number of computing threads for this machine: one per processor.
unsigned computing_threads();

} // namespace tables
