#include "tables/csv.h"

#include <algorithm>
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

// The line breaks in a piece of a quoted field: LF, CR LF and CR alone. The
// piece ends before a quote, so a CR at its end stands alone.
std::size_t line_breaks(const char *text, std::size_t size)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            ++count;
    return count;
}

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
    buffer_.reset(static_cast<char *>(std::malloc(capacity_)));
    if (!buffer_)
        throw std::bad_alloc();
    use_separator(separator_candidates[0]);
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
        char *grown = static_cast<char *>(std::realloc(buffer_.get(), capacity));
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
// record may go on beyond them.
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

    std::size_t i = begin_;
    std::size_t count = 0;
    lines = 0;
    record.misquoted_field.reset();
    record.blank = i < stop && (bytes[i] == '\n' || bytes[i] == '\r');
    for (;;) {
        if (count == record.fields.size())
            record.fields.emplace_back();
        if (i < stop && bytes[i] == '"') {
            const std::size_t opening_line = line_ + lines;
            while (record.quoted_texts.size() <= count)
                record.quoted_texts.emplace_back();
            std::string &field = record.quoted_texts[count];
            field.clear();
            ++i;
            for (;;) {
                const void *quote = std::memchr(bytes + i, '"', stop - i);
                if (quote == nullptr) {
                    if (!at_end_of_input_)
                        return Step::NeedMore;
                    throw files::FileError(source_.name(), opening_line,
                        "кавычка, открытая в этой строке, не закрыта до конца файла");
                }
                const auto at = static_cast<std::size_t>(static_cast<const char *>(quote) - bytes);
                lines += line_breaks(bytes + i, at - i);
                field.append(bytes + i, at - i);
                if (at + 1 == stop && !at_end_of_input_)
                    return Step::NeedMore;
                if (at + 1 < stop && bytes[at + 1] == '"') {
                    field += '"';
                    i = at + 2;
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
            }
            record.fields[count] = field;
        } else {
            const std::size_t j = runs_to(i);
            if (j == stop && !at_end_of_input_)
                return Step::NeedMore;
            record.fields[count] = std::string_view(bytes + i, j - i);
            i = j;
        }
        ++count;

        if (i == stop) { // the end of the input ends the record
            terminator = {};
            break;
        }
        if (bytes[i] == separator) {
            ++i;
            continue;
        }
        if (bytes[i] == '\n') {
            terminator = "\n";
            ++i;
        } else if (i + 1 < stop && bytes[i + 1] == '\n') {
            terminator = "\r\n";
            i += 2;
        } else if (i + 1 == stop && !at_end_of_input_) {
            return Step::NeedMore; // an LF may follow the CR
        } else {
            terminator = "\r";
            ++i;
        }
        ++lines;
        break;
    }
    record.fields.resize(count);
    record.line = line_;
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

void CsvWriter::plain_field(std::string_view text)
{
    if (buffer_.size() - used_ > text.size()) {
        char *out = buffer_.data() + used_;
        if (!first_in_record_)
            *out++ = separator_;
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        used_ += (first_in_record_ ? 0 : 1) + text.size();
        first_in_record_ = false;
        return;
    }
    if (!first_in_record_)
        append(separator_);
    first_in_record_ = false;
    append(text.data(), text.size());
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
