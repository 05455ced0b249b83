#include "tables/computed_table.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace tables {

// A block of consecutive rows: their fields' texts one after another, and
// where each field ends.
struct ComputedTable::Block {
    struct Place {
        std::uint32_t first_field = 0;
        std::uint32_t fields = 0;
        // The misquoted field, counted from 1; 0 for none.
        std::uint32_t misquoted_field = 0;
        bool blank = false;
        std::size_t line = 0;
    };

    // The table's index of the block's first row.
    std::size_t first = 0;
    std::string text;
    std::vector<std::uint32_t> field_ends;
    std::vector<Place> places;
    std::vector<RowResult> results;
    // How the decimal separator stood when each row was read: the batch
    // program computes a row with that. Dropped once the block is computed.
    std::vector<DecimalDecision> decisions;

    std::size_t size() const { return places.size(); }

    void add(const Record &record, const DecimalDecision &decision)
    {
        Place place;
        place.first_field = static_cast<std::uint32_t>(field_ends.size());
        place.fields = static_cast<std::uint32_t>(record.fields.size());
        place.misquoted_field = static_cast<std::uint32_t>(record.misquoted_field.value_or(0));
        place.blank = record.blank;
        place.line = record.line;
        for (const std::string_view field : record.fields) {
            text.append(field);
            field_ends.push_back(static_cast<std::uint32_t>(text.size()));
        }
        places.push_back(place);
        decisions.push_back(decision);
    }

    std::string_view field(const Place &place, std::size_t column) const
    {
        if (column >= place.fields)
            return {};
        const std::size_t at = place.first_field + column;
        const std::size_t begin = at == 0 ? 0 : field_ends[at - 1];
        return std::string_view(text).substr(begin, field_ends[at] - begin);
    }

    void view(std::size_t row, Record &record) const
    {
        const Place &place = places[row];
        record.fields.resize(place.fields);
        for (std::size_t column = 0; column < place.fields; ++column)
            record.fields[column] = field(place, column);
        record.line = place.line;
        record.blank = place.blank;
        record.misquoted_field.reset();
        if (place.misquoted_field != 0)
            record.misquoted_field = place.misquoted_field;
        record.quoted_texts.clear();
        record.forget_text();
    }

    // A block is handed to the workers when it holds this many rows or this
    // much text; the offsets of its fields then stay far within 32 bits
    // (a record is at most max_record_bytes long).
    static constexpr std::size_t full_rows = 2048;
    static constexpr std::size_t full_text = 8 * 1024 * 1024;
    static_assert(full_text + max_record_bytes < std::numeric_limits<std::uint32_t>::max());

    bool full() const { return places.size() >= full_rows || text.size() >= full_text; }
};

ComputedTable::ComputedTable(std::vector<std::string> header, TableColumns columns, TableOptions options)
    : header_(std::move(header))
    , columns_(std::move(columns))
    , options_(std::move(options))
    , layout_(OutputLayout::of(header_, columns_, options_))
{
}

ComputedTable::~ComputedTable() = default;

namespace {

template <typename Blocks> auto block_of(const Blocks &blocks, std::size_t index)
{
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), index,
        [](std::size_t wanted, const auto &block) { return wanted < block->first; });
    return after - 1;
}

} // namespace

void ComputedTable::row(std::size_t index, Record &record) const
{
    const auto block = block_of(blocks_, index);
    (*block)->view(index - (*block)->first, record);
}

std::string_view ComputedTable::field(std::size_t index, std::size_t column) const
{
    const auto block = block_of(blocks_, index);
    return (*block)->field((*block)->places[index - (*block)->first], column);
}

const RowResult &ComputedTable::result(std::size_t index) const
{
    const auto block = block_of(blocks_, index);
    return (*block)->results[index - (*block)->first];
}

void ComputedTable::write(TableWriter &writer) const
{
    Record record;
    for (const auto &block : blocks_) {
        for (std::size_t row = 0; row < block->size(); ++row) {
            block->view(row, record);
            writer.write(record, block->results[row]);
        }
    }
    writer.finish();
}

std::size_t ComputedTable::memory_bytes() const
{
    std::size_t bytes = sizeof(*this) + blocks_.capacity() * sizeof(blocks_[0]);
    for (const auto &block : blocks_) {
        bytes += sizeof(Block) + block->text.capacity() + block->field_ends.capacity() * sizeof(std::uint32_t)
            + block->places.capacity() * sizeof(Block::Place) + block->results.capacity() * sizeof(RowResult)
            + block->decisions.capacity() * sizeof(DecimalDecision);
        for (const RowResult &result : block->results) {
            if (result.error.capacity() > std::string().capacity())
                bytes += result.error.capacity() + 1;
        }
    }
    return bytes;
}

namespace {

// The table's bytes as they are read, counted for the progress bar.
class CountingSource final : public files::ByteSource {
public:
    CountingSource(files::ByteSource &source, std::atomic<std::uint64_t> &count)
        : source_(source)
        , count_(count)
    {
    }

    const std::string &name() const override { return source_.name(); }
    std::size_t read(char *buffer, std::size_t size) override
    {
        const std::size_t got = source_.read(buffer, size);
        count_.fetch_add(got, std::memory_order_relaxed);
        return got;
    }

private:
    files::ByteSource &source_;
    std::atomic<std::uint64_t> &count_;
};

} // namespace

// The blocks read and waiting for a worker, and the workers that compute
// them. The workers are joined however the reading ends.
class TableComputation {
public:
    using Block = ComputedTable::Block;

    TableComputation(const RowComputer &computer, ComputationProgress &progress)
        : computer_(computer)
        , progress_(progress)
    {
    }

    ~TableComputation()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread &worker : workers_)
            worker.join();
    }

    void start(unsigned count)
    {
        for (unsigned i = 0; i < std::max(count, 1U); ++i)
            workers_.emplace_back([this] { work(); });
    }

    void hand_over(Block *block)
    {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(block);
        }
        changed_.notify_one();
    }

    // Waits until every block handed over is computed; rethrows a worker's
    // failure.
    void finish()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return (waiting_.empty() && busy_ == 0) || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    void work()
    {
        Record record;
        for (;;) {
            Block *block = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_)
                    return;
                block = waiting_.front();
                waiting_.pop_front();
                ++busy_;
            }
            try {
                compute(*block, record);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                --busy_;
            }
            done_.notify_all();
        }
    }

    void compute(Block &block, Record &record)
    {
        block.results.resize(block.size());
        for (std::size_t row = 0; row < block.size(); ++row) {
            if (row % 64 == 0 && progress_.cancel.load(std::memory_order_relaxed))
                throw ComputationCancelled();
            block.view(row, record);
            computer_.compute(record, block.decisions[row], block.results[row]);
        }
        block.decisions = {};
        progress_.rows_computed.fetch_add(block.size(), std::memory_order_relaxed);
    }

    const RowComputer &computer_;
    ComputationProgress &progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable done_;
    std::deque<Block *> waiting_;
    unsigned busy_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

std::unique_ptr<ComputedTable> compute_whole_table(
    files::ByteSource &source, const TableOptions &options, unsigned workers, ComputationProgress &progress)
{
    CountingSource counted(source, progress.bytes_read);
    TableReader reader(counted, options);
    auto table = std::make_unique<ComputedTable>(reader.header(), reader.columns(), options);
    const RowComputer computer(table->columns(), table->options());
    TableComputation computation(computer, progress);
    computation.start(workers);

    auto block = std::make_unique<ComputedTable::Block>();
    const auto hand_over = [&] {
        block->first = table->size_;
        table->size_ += block->size();
        computation.hand_over(block.get());
        table->blocks_.push_back(std::move(block));
        block = std::make_unique<ComputedTable::Block>();
    };
    Record record;
    while (reader.next(record)) {
        if (progress.cancel.load(std::memory_order_relaxed))
            throw ComputationCancelled();
        block->add(record, reader.decimal());
        progress.rows_read.fetch_add(1, std::memory_order_relaxed);
        if (block->full())
            hand_over();
    }
    if (block->size() > 0)
        hand_over();
    computation.finish();
    if (progress.cancel.load())
        throw ComputationCancelled();

    table->form_ = reader.output_form();
    table->decimal_ = reader.decimal();
    for (const auto &kept : table->blocks_) {
        for (const RowResult &result : kept->results) {
            table->firms_ += result.outcome != RowOutcome::Blank;
            table->failed_ += result.outcome == RowOutcome::Stopped || result.outcome == RowOutcome::Refused;
        }
    }
    return table;
}

unsigned computing_threads()
{
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace tables
