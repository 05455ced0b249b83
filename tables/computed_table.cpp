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
// where each field ends; and the runs of blank lines among them.
struct ComputedTable::Block {
    struct Place {
        std::uint32_t first_field = 0;
        std::uint32_t fields = 0;
        // The misquoted field, counted from 1; 0 for none.
        std::uint32_t misquoted_field = 0;
        std::size_t line = 0;
    };
    // Blank lines, one after another, before the block's row `before` (its
    // size: after its last row).
    struct BlankRun {
        std::size_t before = 0;
        std::size_t first_line = 0;
        std::size_t count = 0;
    };

    // The table's index of the block's first row.
    std::size_t first = 0;
    std::string text;
    std::vector<std::uint32_t> field_ends;
    std::vector<Place> places;
    std::vector<BlankRun> blanks;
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
        place.line = record.line;
        for (const std::string_view field : record.fields) {
            text.append(field);
            field_ends.push_back(static_cast<std::uint32_t>(text.size()));
        }
        places.push_back(place);
        decisions.push_back(decision);
    }

    void add_blank(std::size_t line)
    {
        if (!blanks.empty() && blanks.back().before == places.size()
            && blanks.back().first_line + blanks.back().count == line) {
            ++blanks.back().count;
            return;
        }
        blanks.push_back({places.size(), line, 1});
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
        record.blank = false;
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

    // Gives back what the growing took beyond the block's needs, once it is
    // whole.
    void shrink()
    {
        text.shrink_to_fit();
        field_ends.shrink_to_fit();
        places.shrink_to_fit();
        blanks.shrink_to_fit();
    }

    // The bytes the block takes once computed.
    std::size_t cost() const
    {
        return sizeof(Block) + text.capacity() + field_ends.capacity() * sizeof(std::uint32_t)
            + places.capacity() * sizeof(Place) + blanks.capacity() * sizeof(BlankRun)
            + size() * sizeof(RowResult);
    }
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
    std::atomic<std::size_t> written{0};
    const std::atomic<bool> never{false};
    write(writer, written, never);
}

void ComputedTable::write(
    TableWriter &writer, std::atomic<std::size_t> &written, const std::atomic<bool> &cancel) const
{
    Record record;
    Record blank;
    blank.blank = true;
    blank.fields.emplace_back();
    RowResult blank_result;
    blank_result.outcome = RowOutcome::Blank;
    std::size_t count = 0;
    const auto counted = [&] {
        if (++count % 256 == 0) {
            written.store(count, std::memory_order_relaxed);
            if (cancel.load(std::memory_order_relaxed))
                throw ComputationCancelled();
        }
    };
    const auto write_blanks = [&](const Block::BlankRun &run) {
        for (std::size_t k = 0; k < run.count; ++k) {
            blank.line = blank_result.line = run.first_line + k;
            writer.write(blank, blank_result);
            counted();
        }
    };
    for (const auto &block : blocks_) {
        auto run = block->blanks.begin();
        for (std::size_t row = 0; row < block->size(); ++row) {
            for (; run != block->blanks.end() && run->before == row; ++run)
                write_blanks(*run);
            block->view(row, record);
            writer.write(record, block->results[row]);
            counted();
        }
        for (; run != block->blanks.end(); ++run)
            write_blanks(*run);
    }
    written.store(count);
    writer.finish();
}

std::size_t ComputedTable::memory_bytes() const
{
    std::size_t bytes = sizeof(*this) + blocks_.capacity() * sizeof(blocks_[0]);
    for (const auto &block : blocks_) {
        bytes += sizeof(Block) + block->text.capacity() + block->field_ends.capacity() * sizeof(std::uint32_t)
            + block->places.capacity() * sizeof(Block::Place)
            + block->blanks.capacity() * sizeof(Block::BlankRun)
            + block->results.capacity() * sizeof(RowResult)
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

namespace {

// The memory a table may take of the room there is: what is left for the
// window's own needs (its sorted and filtered rows, sorting, the workers)
// besides.
std::uint64_t table_share(std::uint64_t room)
{
    constexpr std::uint64_t kept_back = 32 * 1024 * 1024;
    const std::uint64_t share = room / 8 * 7;
    return share > kept_back ? share - kept_back : 0;
}

// What the window keeps for each row besides the table: its place among the
// rows shown and in their order.
constexpr std::size_t window_bytes_per_row = 2 * sizeof(std::uint32_t);

// How much of the input is read before the size of the whole table is
// foreseen from it: enough that what the reader reads ahead does not count.
constexpr std::uint64_t foreseeing_bytes = 4 * 1024 * 1024;

std::string beyond_memory_text(std::uint64_t needed, bool foreseen, const MemoryRoom &room)
{
    std::string text = "таблица слишком велика для памяти: ";
    text += foreseen ? "по её первым строкам вся она займёт около " + size_text(needed)
                     : "прочитанные строки уже занимают " + size_text(needed);
    text += ", а программе доступно около " + size_text(table_share(room.bytes)) + " (" + room.bound
        + "); таблицу такого размера рассчитывает kalventa-batch, который читает её по строке и почти "
          "не занимает памяти: kalventa-batch --indicators ФАЙЛ -o РЕЗУЛЬТАТЫ.csv";
    return text;
}

// Refuses a table that takes, or by what has been read will take, more
// than the room there is.
void check_memory(std::uint64_t taken, const ComputationProgress &progress, const std::string &file)
{
    if (!progress.memory_room)
        return;
    const std::uint64_t allowed = table_share(progress.memory_room->bytes);
    if (taken > allowed)
        throw files::FileError(file, beyond_memory_text(taken, false, *progress.memory_room));
    const std::uint64_t read = progress.bytes_read.load();
    if (progress.input_size > read && read >= foreseeing_bytes) {
        const long double foreseen =
            static_cast<long double>(taken) * progress.input_size / static_cast<long double>(read);
        if (foreseen > static_cast<long double>(allowed))
            throw files::FileError(
                file, beyond_memory_text(static_cast<std::uint64_t>(foreseen), true, *progress.memory_room));
    }
}

} // namespace

// A read that the progress's interruption ended is the computation
// cancelled.
std::unique_ptr<ComputedTable> compute_whole_table(
    files::ByteSource &source, const TableOptions &options, unsigned workers, ComputationProgress &progress)
try {
    CountingSource counted(source, progress.bytes_read);
    TableReader reader(counted, options);
    auto table = std::make_unique<ComputedTable>(reader.header(), reader.columns(), options);
    const RowComputer computer(table->columns(), table->options());
    TableComputation computation(computer, progress);
    computation.start(workers);

    std::uint64_t taken = 0;
    auto block = std::make_unique<ComputedTable::Block>();
    // The block goes into the table first, and only then to a worker: if
    // keeping it fails, no worker has it.
    const auto hand_over = [&] {
        block->first = table->size_;
        block->shrink();
        table->blocks_.push_back(std::move(block));
        ComputedTable::Block *kept = table->blocks_.back().get();
        table->size_ += kept->size();
        taken += kept->cost() + kept->size() * window_bytes_per_row;
        block = std::make_unique<ComputedTable::Block>();
        computation.hand_over(kept);
    };
    Record record;
    while (reader.next(record)) {
        if (progress.cancel.load(std::memory_order_relaxed))
            throw ComputationCancelled();
        if (record.blank) {
            block->add_blank(record.line);
            ++table->blank_lines_;
            continue;
        }
        block->add(record, reader.decimal());
        progress.rows_read.fetch_add(1, std::memory_order_relaxed);
        if (block->full()) {
            hand_over();
            check_memory(taken, progress, reader.file());
        }
    }
    if (block->size() > 0 || !block->blanks.empty())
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
} catch (const files::ReadInterrupted &) {
    throw ComputationCancelled();
}

unsigned computing_threads()
{
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace tables
