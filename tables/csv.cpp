#include "tables/csv.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace tables {

namespace {

constexpr std::string_view byte_order_mark_bytes = "\xEF\xBB\xBF";

// A limit of the reader that the input goes beyond. Unlike a quote left
// open, it is never a sign of a wrong separator.
class LimitError : public files::FileError {
public:
    using files::FileError::FileError;
};

// "128 МиБ", "1 МиБ", "64 КиБ", "100 байт".
std::string size_text(std::size_t bytes)
{
    constexpr std::size_t kib = 1024;
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return std::to_string(bytes / (kib * kib)) + " МиБ";
    if (bytes >= kib && bytes % kib == 0)
        return std::to_string(bytes / kib) + " КиБ";
    return std::to_string(bytes) + " байт";
}

// How many bytes the reader's buffer holds beyond its capacity, for
// StructuralBytes to look at.
constexpr std::size_t scan_padding = 64;

// The bytes that end a field or quote one (the separator, CR, LF and the
// quote) in the bytes of a buffer, found in blocks of sixty-four: a bit
// each in a mask, so that a field of a few digits costs a few
// instructions. A block is looked at whole, up to scan_padding bytes
// beyond `stop`, which the buffer holds. Kept by value in the parser, so
// that its state stays in registers.
class StructuralBytes {
public:
    StructuralBytes(const char *bytes, std::size_t stop, char separator)
        : bytes_(bytes)
        , stop_(stop)
        , separator_(separator)
    {
    }

    // The first such byte at or after `at`, or `stop` when none comes
    // before it. `at` never goes back, and mostly comes right after the
    // byte found last: the next bit left in the block is the answer.
    std::size_t next(std::size_t at)
    {
        if (block_.left != 0) {
            const std::size_t found = block_.base + static_cast<std::size_t>(std::countr_zero(block_.left));
            if (found >= at) {
                block_.left &= block_.left - 1;
                return found;
            }
        }
        const Found found = next_in_later_bytes(bytes_, stop_, separator_, at, block_);
        block_ = found.block;
        return found.at;
    }

    // Fields that end at a separator with neither a quote, nor a line break,
    // nor the end of the bytes before it (most fields of most tables), from
    // `at` on, into fields[count], fields[count + 1] ... while there is
    // room: the separators found are each the next byte left. Returns where
    // the field after the last one taken begins (`at` when none was).
    std::size_t separated_fields(
        std::size_t at, std::string_view *fields, std::size_t &count, std::size_t room)
    {
        if (at - block_.base >= block_size)
            return at;
        std::string_view *field = fields + count;
        std::string_view *const fields_end = fields + room;
        const char *start = bytes_ + at;
        const char *base = bytes_ + block_.base;
        std::uint64_t left = block_.left & (~std::uint64_t{0} << (at - block_.base));
        std::uint64_t separators = block_.separators;
        while (field != fields_end) {
            if (left == 0) {
                if (block_.base + block_size >= stop_)
                    break;
                block_ = block_at(bytes_, stop_, separator_, block_.base + block_size);
                base = bytes_ + block_.base;
                left = block_.left;
                separators = block_.separators;
                continue;
            }
            const std::uint64_t lowest = left & (0 - left);
            if ((lowest & separators) == 0)
                break;
            const char *const end = base + std::countr_zero(left);
            *field++ = std::string_view(start, static_cast<std::size_t>(end - start));
            start = end + 1;
            left ^= lowest;
        }
        block_.left = left;
        count = static_cast<std::size_t>(field - fields);
        return static_cast<std::size_t>(start - bytes_);
    }

private:
    static constexpr std::size_t block_size = 64;
    static_assert(block_size <= scan_padding);

    // A block of bytes, a bit for each such byte in it not found yet, and
    // a bit for each separator in it.
    struct Block {
        std::size_t base;
        std::uint64_t left;
        std::uint64_t separators;
    };
    struct Found {
        std::size_t at;
        Block block;
    };

    static Found next_in_later_bytes(
        const char *bytes, std::size_t stop, char separator, std::size_t at, Block block)
    {
        if (at >= stop)
            return {stop, block};
        if (at - block.base >= block_size)
            block = block_at(bytes, stop, separator, at & ~(block_size - 1));
        // The bytes before `at` are passed over.
        block.left &= ~std::uint64_t{0} << (at - block.base);
        while (block.left == 0) {
            if (block.base + block_size >= stop)
                return {stop, block};
            block = block_at(bytes, stop, separator, block.base + block_size);
        }
        const std::size_t found = block.base + static_cast<std::size_t>(std::countr_zero(block.left));
        block.left &= block.left - 1;
        return {found, block};
    }

    // The block at `base`, without the bytes from `stop` on.
    static Block block_at(const char *bytes, std::size_t stop, char separator, std::size_t base)
    {
        const __m128i separators = _mm_set1_epi8(separator);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i line_feed = _mm_set1_epi8('\n');
        const __m128i carriage_return = _mm_set1_epi8('\r');
        std::uint64_t mask = 0;
        std::uint64_t separator_mask = 0;
        for (std::size_t k = 0; k < block_size; k += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + base + k));
            const __m128i separator_found = _mm_cmpeq_epi8(chunk, separators);
            const __m128i found = _mm_or_si128(_mm_or_si128(separator_found, _mm_cmpeq_epi8(chunk, quote)),
                _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return)));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found))) << k;
            separator_mask |=
                static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(separator_found))) << k;
        }
        if (stop - base < block_size)
            mask &= (std::uint64_t{1} << (stop - base)) - 1;
        return {base, mask, separator_mask & mask};
    }

    const char *bytes_;
    std::size_t stop_;
    char separator_;
    // None looked at yet.
    Block block_{static_cast<std::size_t>(-1) - block_size, 0, 0};
};

} // namespace

void refuse_wide_unicode(std::string_view start, const std::string &file)
{
    const auto starts_with = [start](std::string_view mark) { return start.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    std::string encoding;
    if (starts_with("\xFF\xFE\0\0"sv) || starts_with("\0\0\xFE\xFF"sv))
        encoding = "UTF-32";
    else if (starts_with("\xFF\xFE"sv) || starts_with("\xFE\xFF"sv))
        encoding = "UTF-16";
    else
        return;
    throw files::FileError(file, 1,
        "таблица в кодировке " + encoding
            + " (так говорит метка в начале файла), а читаются только UTF-8 и Windows-1251: "
              "сохраните её в одной из них");
}

bool is_no_text_byte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value < 0x20 && value != '\t' && value != '\r' && value != '\n' && value != 0) || value == 0x7F;
}

void refuse_no_text(std::string_view line, const std::string &file)
{
    using namespace std::string_view_literals;
    // A ZIP archive begins "PK", 3, 4.
    if (line == "PK\x03"sv)
        throw files::FileError(file, 1,
            "это архив ZIP (например, книга Excel XLSX), а не таблица CSV: сохраните таблицу как CSV "
            "(разделители — точка с запятой)");
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto value = static_cast<unsigned char>(line.back());
    throw files::FileError(file, 1,
        std::string("это не таблица CSV в поддерживаемом виде: в первой строке есть байт 0x")
            + digits[value >> 4] + digits[value & 0xF]
            + ", какого в тексте таблицы не бывает (таков текст в UTF-16 без метки порядка байтов или файл "
              "не в "
              "текстовом виде); таблица читается из текста CSV в кодировке UTF-8 или Windows-1251");
}

// ------------------------------------------------------------------ reading --

CsvReader::CsvReader(files::ByteSource &source, std::size_t buffer_size, const CsvLimits &limits)
    : source_(source)
    , limits_(limits)
    , capacity_(std::max<std::size_t>(buffer_size, 4))
{
    buffer_.reset(static_cast<char *>(std::malloc(capacity_ + scan_padding)));
    if (!buffer_)
        throw std::bad_alloc();
    clear_padding();
    use_separator(separator_candidates[0]);
}

// The bytes after those read are looked at, never used: they are made
// zeros, so that nothing looks at bytes never written.
void CsvReader::clear_padding()
{
    std::memset(buffer_.get() + end_, 0, scan_padding);
}

void CsvReader::use_separator(char separator)
{
    separator_ = separator;
    std::fill(std::begin(ends_field_), std::end(ends_field_), false);
    for (const char c : {separator, '\n', '\r'})
        ends_field_[static_cast<unsigned char>(c)] = true;
}

void CsvReader::refill()
{
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // A record longer than the buffer: the buffer grows to hold it, up to
    // the record limit and a byte to see that it goes on (read_to_record_end
    // stops there).
    if (end_ == capacity_) {
        const std::size_t capacity =
            std::max(capacity_ + 1, std::min(capacity_ * 2, limits_.record_bytes + 1));
        char *grown = static_cast<char *>(std::realloc(buffer_.get(), capacity + scan_padding));
        if (grown == nullptr)
            throw std::bad_alloc();
        static_cast<void>(buffer_.release());
        buffer_.reset(grown);
        capacity_ = capacity;
    }
    // Beyond the input's limit: refused once a record needs the bytes beyond
    // it, so that the records before are read however the bytes arrive.
    if (input_over_limit_)
        throw LimitError(source_.name(), line_, "файл длиннее предела в " + size_text(limits_.input_bytes));
    const std::size_t count = source_.read(buffer_.get() + end_, capacity_ - end_);
    if (count == 0)
        at_end_of_input_ = true;
    end_ += count;
    input_read_ += count;
    if (input_read_ > limits_.input_bytes) {
        end_ -= input_read_ - limits_.input_bytes;
        input_over_limit_ = true;
    }
    clear_padding();
}

bool CsvReader::fill_at_least(std::size_t bytes)
{
    while (end_ - begin_ < bytes && !at_end_of_input_)
        refill();
    return end_ - begin_ >= bytes;
}

// Reads on until the record at begin_ has ended within the bytes read, or
// the input has, looking at each byte once whatever the size of the pieces
// the source hands over: a record that arrives in many small reads is not
// parsed anew after each. False when the record goes on beyond `limit`
// bytes.
bool CsvReader::read_to_record_end(std::size_t limit)
{
    enum class State { field_start, unquoted, quoted, quote_in_quoted, after_cr };
    State state = State::field_start;
    std::size_t at = begin_;
    for (;;) {
        const char *const bytes = buffer_.get();
        while (at < end_) {
            if (state == State::after_cr)
                return true; // whatever follows the CR, an LF or not, is seen
            if (state == State::quoted) {
                const void *quote = std::memchr(bytes + at, '"', end_ - at);
                if (quote == nullptr) {
                    at = end_;
                    break;
                }
                at = static_cast<std::size_t>(static_cast<const char *>(quote) - bytes) + 1;
                state = State::quote_in_quoted;
                continue;
            }
            const char c = bytes[at++];
            // A quote opens a quoted field at its start, and a doubled one
            // stays inside it; text after a closing quote runs on unquoted.
            if (c == '"' && (state == State::field_start || state == State::quote_in_quoted)) {
                state = State::quoted;
            } else if (c == separator_) {
                state = State::field_start;
            } else if (c == '\n') {
                return true;
            } else if (c == '\r') {
                state = State::after_cr;
            } else {
                state = State::unquoted;
                while (at < end_ && !ends_field_[static_cast<unsigned char>(bytes[at])])
                    ++at;
            }
        }
        if (at_end_of_input_)
            return true;
        if (end_ - begin_ > limit)
            return false;
        const std::size_t scanned = at - begin_;
        refill();
        at = begin_ + scanned;
    }
}

// Parses the record at begin_ from the bytes read so far. NeedMore when the
// record may go on beyond them. The byte at end_ is padding, never the
// separator, a quote, CR or LF, so it is read where that makes the tests
// simpler.
CsvReader::Step CsvReader::parse(
    Record &record, std::size_t &end, std::size_t &lines, std::string_view &terminator)
{
    const char *const bytes = buffer_.get();
    const std::size_t stop = end_;
    const char separator = separator_;
    const bool *const ends_field = ends_field_;
    const auto runs_to = [bytes, stop, ends_field](std::size_t i) {
        while (i < stop && !ends_field[static_cast<unsigned char>(bytes[i])])
            ++i;
        return i;
    };
    StructuralBytes structural(bytes, stop, separator);

    std::size_t i = begin_;
    std::size_t count = 0;
    std::string_view *fields = record.fields.data();
    std::size_t room = record.fields.size();
    bool written_back_as_text = true;
    lines = 0;
    record.misquoted_field.reset();
    record.blank = bytes[i] == '\n' || bytes[i] == '\r';
    for (;;) {
        if (count == room) {
            record.fields.emplace_back();
            fields = record.fields.data();
            room = record.fields.size();
        }
        const std::size_t after_separators = structural.separated_fields(i, fields, count, room);
        if (after_separators != i) {
            i = after_separators;
            continue;
        }
        if (bytes[i] != '"') {
            // A quote inside an unquoted field is an ordinary character,
            // which a CsvWriter would quote.
            std::size_t j = structural.next(i);
            while (bytes[j] == '"' && j < stop) {
                written_back_as_text = false;
                j = structural.next(j + 1);
            }
            if (j == stop && !at_end_of_input_)
                return Step::NeedMore;
            fields[count] = std::string_view(bytes + i, j - i);
            i = j;
        } else {
            const std::size_t opening_line = line_ + lines;
            while (record.quoted_texts.size() <= count)
                record.quoted_texts.emplace_back();
            std::string &field = record.quoted_texts[count];
            field.clear();
            // Whether the field's text needs its quotes: a CsvWriter
            // quotes it again.
            bool needs_quotes = false;
            ++i;
            std::size_t piece = i; // the text not yet in `field`
            for (;;) {
                const std::size_t at = structural.next(i);
                if (at == stop) {
                    if (!at_end_of_input_)
                        return Step::NeedMore;
                    throw files::FileError(source_.name(), opening_line,
                        "кавычка, открытая в этой строке, не закрыта до конца файла");
                }
                if (bytes[at] != '"') {
                    // The separator or a line break, inside the quotes: LF,
                    // CR LF and CR alone (before the closing quote too) each
                    // count one.
                    needs_quotes = true;
                    if (bytes[at] == '\n' || (bytes[at] == '\r' && bytes[at + 1] != '\n'))
                        ++lines;
                    i = at + 1;
                    continue;
                }
                field.append(bytes + piece, at - piece);
                if (at + 1 == stop && !at_end_of_input_)
                    return Step::NeedMore;
                if (bytes[at + 1] == '"' && at + 1 < stop) {
                    field += '"';
                    needs_quotes = true;
                    i = piece = at + 2;
                    continue;
                }
                i = at + 1;
                break;
            }
            if (i < stop && !ends_field[static_cast<unsigned char>(bytes[i])]) {
                if (!record.misquoted_field)
                    record.misquoted_field = count + 1;
                const std::size_t j = runs_to(i);
                if (j == stop && !at_end_of_input_)
                    return Step::NeedMore;
                field.append(bytes + i, j - i);
                i = j;
                needs_quotes = false;
            }
            written_back_as_text = written_back_as_text && needs_quotes;
            fields[count] = field;
        }
        ++count;
        if (bytes[i] == separator) {
            ++i;
            continue;
        }
        break;
    }

    const std::size_t text_end = i;
    if (i == stop) { // the end of the input ends the record
        terminator = {};
    } else if (bytes[i] == '\n') {
        terminator = "\n";
        ++i;
    } else if (bytes[i + 1] == '\n' && i + 1 < stop) {
        terminator = "\r\n";
        i += 2;
    } else if (i + 1 == stop && !at_end_of_input_) {
        return Step::NeedMore; // an LF may follow the CR
    } else {
        terminator = "\r";
        ++i;
    }
    if (!terminator.empty())
        ++lines;
    record.fields.resize(count);
    record.line = line_;
    record.text = std::string_view(bytes + begin_, text_end - begin_);
    record.separator = separator;
    record.written_back_as_text = written_back_as_text;
    end = i;
    return Step::Complete;
}

CsvReader::Outcome CsvReader::read_record(
    Record &record, bool consume, std::size_t limit, std::string_view &terminator)
{
    while (begin_ == end_ && !at_end_of_input_)
        refill();
    if (begin_ == end_)
        return Outcome::End;
    std::size_t end = 0;
    std::size_t lines = 0;
    // Most records end within the bytes read; one that goes on beyond them
    // is read to its end first and then parsed once, whole.
    if (parse(record, end, lines, terminator) == Step::NeedMore) {
        if (!read_to_record_end(limit))
            return Outcome::TooLong;
        parse(record, end, lines, terminator);
    }
    if (end - begin_ > limit)
        return Outcome::TooLong;
    if (consume) {
        begin_ = end;
        line_ += lines;
    }
    return Outcome::Read;
}

bool CsvReader::read_header(Record &header, const std::function<std::size_t(const Record &)> &score)
{
    if (fill_at_least(byte_order_mark_bytes.size())
        && std::string_view(buffer_.get() + begin_, byte_order_mark_bytes.size()) == byte_order_mark_bytes) {
        begin_ += byte_order_mark_bytes.size();
        byte_order_mark_ = true;
    }
    fill_at_least(4);
    refuse_wide_unicode(
        std::string_view(buffer_.get() + begin_, std::min<std::size_t>(end_ - begin_, 4)), source_.name());

    // Each candidate reads the header without consuming it. A candidate
    // under which the header does not end (a quote that a wrong separator
    // puts at the start of a field, left open) is passed over.
    const std::size_t search_limit = std::min(header_search_limit, limits_.record_bytes);
    std::optional<char> best;
    std::size_t best_score = 0;
    std::size_t best_fields = 0;
    std::optional<files::FileError> first_error;
    bool too_long = false;
    std::string_view terminator;
    for (const char candidate : separator_candidates) {
        use_separator(candidate);
        Outcome outcome = Outcome::End;
        try {
            outcome = read_record(header, false, search_limit, terminator);
        } catch (const LimitError &) {
            throw;
        } catch (const files::FileError &error) {
            if (!first_error)
                first_error = error;
            continue;
        }
        if (outcome == Outcome::End)
            return false;
        if (outcome == Outcome::TooLong) {
            too_long = true;
            continue;
        }
        const std::size_t candidate_score = score(header);
        if (!best || candidate_score > best_score
            || (candidate_score == best_score && header.fields.size() > best_fields)) {
            best = candidate;
            best_score = candidate_score;
            best_fields = header.fields.size();
        }
    }
    if (!best && too_long)
        throw files::FileError(source_.name(), line_,
            "заголовок длиннее предела в " + size_text(search_limit)
                + ": это не таблица CSV, или в заголовке не закрыта кавычка");
    if (!best && first_error)
        throw *first_error;
    use_separator(best.value_or(separator_candidates[0]));
    if (read_record(header, true, search_limit, terminator) == Outcome::End)
        return false;
    if (!terminator.empty())
        line_end_ = std::string(terminator);
    return true;
}

bool CsvReader::next(Record &record)
{
    std::string_view terminator;
    const Outcome outcome = read_record(record, true, limits_.record_bytes, terminator);
    if (outcome == Outcome::TooLong)
        throw LimitError(
            source_.name(), line_, "запись длиннее предела в " + size_text(limits_.record_bytes));
    return outcome == Outcome::Read;
}

// ------------------------------------------------------------------ writing --

CsvWriter::CsvWriter(files::ByteSink &sink, char separator, std::string line_end, std::size_t buffer_size)
    : sink_(sink)
    , separator_(separator)
    , line_end_(std::move(line_end))
    , buffer_(buffer_size < 1 ? 1 : buffer_size)
{
    for (const char c : {separator, '"', '\n', '\r'})
        special_[static_cast<unsigned char>(c)] = true;
}

void CsvWriter::flush()
{
    if (used_ > 0)
        sink_.write(buffer_.data(), used_);
    used_ = 0;
}

void CsvWriter::append(const char *data, std::size_t size)
{
    if (buffer_.size() - used_ < size) {
        flush();
        if (size > buffer_.size()) {
            sink_.write(data, size);
            return;
        }
    }
    // An empty view may carry no address at all, which memcpy must not get.
    if (size > 0)
        std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
}

void CsvWriter::append(char c)
{
    if (used_ == buffer_.size())
        flush();
    buffer_[used_++] = c;
}

bool CsvWriter::needs_quotes(std::string_view text) const
{
    for (const char c : text)
        if (special_[static_cast<unsigned char>(c)])
            return true;
    return false;
}

void CsvWriter::field(std::string_view text)
{
    // The field is copied as it stands while looking for what needs quotes;
    // if something does, the copy is taken back and the field written quoted.
    const std::size_t separator_size = first_in_record_ ? 0 : 1;
    if (buffer_.size() - used_ >= separator_size + text.size()) {
        char *out = buffer_.data() + used_;
        if (separator_size != 0)
            *out++ = separator_;
        std::size_t i = 0;
        while (i < text.size() && !special_[static_cast<unsigned char>(text[i])]) {
            out[i] = text[i];
            ++i;
        }
        if (i == text.size()) {
            used_ += separator_size + text.size();
            first_in_record_ = false;
            return;
        }
    }
    if (!first_in_record_)
        append(separator_);
    first_in_record_ = false;
    if (needs_quotes(text))
        quoted_field(text);
    else
        append(text.data(), text.size());
}

void CsvWriter::plain_field_beyond_room(std::string_view text)
{
    if (!first_in_record_)
        append(separator_);
    first_in_record_ = false;
    append(text.data(), text.size());
}

void CsvWriter::fields_as_read(const Record &record)
{
    if (!first_in_record_)
        append(separator_);
    first_in_record_ = false;
    append(record.text.data(), record.text.size());
}

void CsvWriter::quoted_field(std::string_view text)
{
    append('"');
    std::size_t start = 0;
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
        append(text.data() + start, quote + 1 - start);
        append('"');
        start = quote + 1;
    }
    append(text.data() + start, text.size() - start);
    append('"');
}

void CsvWriter::end_record()
{
    append(line_end_.data(), line_end_.size());
    first_in_record_ = true;
}

void CsvWriter::byte_order_mark()
{
    append(byte_order_mark_bytes.data(), byte_order_mark_bytes.size());
}

} // namespace tables
