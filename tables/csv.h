#pragma once

#include "files/byte_streams.h"
#include "files/file_error.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// One record of a table: its fields, exactly as they stand in the input (the
// quotes of a quoted field removed, doubled quotes made single). The fields
// are views into the reader's buffer or into the record's own storage: they
// stay valid until the next record is read, by the same reader or into the
// same record.
struct Record {
    std::vector<std::string_view> fields;
    // The line of the input where the record starts, counted from 1.
    std::size_t line = 0;
    // A line with nothing on it.
    bool blank = false;
    // The first field (counted from 1) whose closing quote is followed by more
    // text before the next separator; that text is kept in the field.
    std::optional<std::size_t> misquoted_field;

    // The record as it stands in the input, from the start of its first
    // field to the end of its last (its line end left out), and the
    // separator it was read with: a view into the reader's buffer, valid as
    // long as the fields are. Empty for a record not read by a CsvReader.
    std::string_view text;
    char separator = '\0';
    // Whether CsvWriter writes the fields back with that separator as
    // exactly `text`: no field is quoted without needing quotes or
    // misquoted, and no unquoted field holds a quote.
    bool written_back_as_text = false;

    // Forgets `text`, for fields set otherwise than by a CsvReader.
    void forget_text()
    {
        text = {};
        separator = '\0';
        written_back_as_text = false;
    }

    // The texts of quoted fields, by field (a deque keeps their places).
    std::deque<std::string> quoted_texts;
};

// The separators a table may use, in the order they are preferred when the
// header reads alike with several.
inline constexpr char separator_candidates[] = {',', ';', '\t'};

// How far the separators are tried on a header: a header that does not end
// within it is refused.
inline constexpr std::size_t header_search_limit = 1024 * 1024;

// The longest record read, its line end included: far beyond any row of
// firms, and a bound on the memory a table that never ends can take.
inline constexpr std::size_t max_record_bytes = 128 * 1024 * 1024;

// What a reader takes before it refuses the input.
struct CsvLimits {
    // A record longer than this, its line end included, is refused (a
    // header already beyond header_search_limit or this, whichever is less).
    std::size_t record_bytes = max_record_bytes;
    // An input longer than this is refused.
    std::size_t input_bytes = std::numeric_limits<std::size_t>::max();
};

// Throws files::FileError (naming `file` and line 1) when `start`, the first bytes
// of an input, is the byte-order mark of UTF-16 or UTF-32: such a table would
// otherwise read as a jumble of bytes with none of its columns.
void refuse_wide_unicode(std::string_view start, const std::string &file);

// Whether a byte is a control character that no text of a table holds:
// any but TAB, CR, LF and NUL (a NUL is told in the header, where a text in
// UTF-16 without a byte-order mark shows it).
bool is_no_text_byte(char byte);

// Throws files::FileError (naming `file` and line 1) for an input that is no
// table in a supported form: `line` is the beginning of its first line, and
// its last byte is one that no text holds (is_no_text_byte, or a NUL in the
// header). The message names the byte, and a ZIP archive (a workbook) for
// what it is.
[[noreturn]] void refuse_no_text(std::string_view line, const std::string &file);

// Reads a table in CSV (RFC 4180), record by record, holding no more than the
// record being read. A field that starts with a quote is quoted: it runs to
// the next quote that is not doubled and may hold separators, quotes and
// line breaks. A quote inside an unquoted field is an ordinary character.
// Records end at CR LF, LF or CR outside quotes, and at the end of the input.
// Reading takes time in proportion to the input however small the pieces
// the source hands over (a pipe: 64 KiB at most), and memory in proportion
// to the longest record, which the limits bound.
class CsvReader {
public:
    explicit CsvReader(
        files::ByteSource &source, std::size_t buffer_size = 256 * 1024, const CsvLimits &limits = {});

    // Reads the first record, skipping a UTF-8 byte order mark before it. The
    // separator becomes the candidate whose split of that record scores
    // highest; among equal scores the one giving more fields, then the first
    // candidate. A candidate under which the record does not end within
    // header_search_limit bytes, or not at all, is passed over. Returns false
    // for an empty input. Throws files::FileError for an input in UTF-16 or UTF-32
    // (named by its byte order mark), for a header that ends under no
    // candidate within header_search_limit, and for the limits.
    bool read_header(Record &header, const std::function<std::size_t(const Record &)> &score);

    // Reads the next record with the separator read_header chose; false at the
    // end of the input. Throws files::FileError when the input ends inside quotes,
    // and for a record or an input beyond the limits.
    bool next(Record &record);

    char separator() const { return separator_; }
    bool had_byte_order_mark() const { return byte_order_mark_; }
    // How the header's line ends: "\r\n", "\n" or "\r"; "\n" when it has none.
    const std::string &line_end() const { return line_end_; }

private:
    enum class Step { Complete, NeedMore };

    Step parse(Record &record, std::size_t &end, std::size_t &lines, std::string_view &terminator);
    void clear_padding();
    enum class Outcome { Read, End, TooLong };
    // Reads the record at begin_, and consumes it when told to; TooLong when
    // it has not ended within `limit` bytes.
    Outcome read_record(Record &record, bool consume, std::size_t limit, std::string_view &terminator);
    bool read_to_record_end(std::size_t limit);
    void refill();
    bool fill_at_least(std::size_t bytes);
    void use_separator(char separator);

    struct FreeBytes {
        void operator()(char *bytes) const { std::free(bytes); }
    };

    files::ByteSource &source_;
    CsvLimits limits_;
    // Grown with realloc(): a long record's bytes are neither cleared nor
    // held twice while the buffer grows. Beyond its capacity lie
    // scan_padding bytes more, so that the bytes of a record are looked at
    // many at a time up to its very end.
    std::unique_ptr<char[], FreeBytes> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0; // start of the unread bytes
    std::size_t end_ = 0; // end of the bytes read so far
    std::size_t input_read_ = 0; // bytes read from the source
    bool input_over_limit_ = false; // the bytes beyond the limit are left out
    bool at_end_of_input_ = false;
    std::size_t line_ = 1;
    char separator_ = ',';
    bool ends_field_[256] = {}; // the separator, CR and LF
    bool byte_order_mark_ = false;
    std::string line_end_ = "\n";
};

// Writes a table in CSV: fields that hold the separator, a quote, CR or LF are
// quoted, with their quotes doubled; every record ends with the line end.
class CsvWriter {
public:
    CsvWriter(
        files::ByteSink &sink, char separator, std::string line_end, std::size_t buffer_size = 256 * 1024);

    void field(std::string_view text);
    // A field known to hold neither the separator, nor a quote, CR or LF.
    void plain_field(std::string_view text)
    {
        if (text.size() < buffer_.size() - used_) {
            char *out = separator_at(buffer_.data() + used_);
            // An empty view may carry no address at all, which memcpy must
            // not get.
            if (!text.empty())
                std::memcpy(out, text.data(), text.size());
            used_ = static_cast<std::size_t>(out + text.size() - buffer_.data());
            return;
        }
        plain_field_beyond_room(text);
    }
    // Where fields known to need no quotes are written in place, one after
    // another: a number, say, without a copy of its text.
    class PlainFields {
    public:
        // Where the next field goes (after its separator); end() takes the
        // end of what was written there.
        char *next()
        {
            if (!first_)
                *out_++ = separator_;
            first_ = false;
            return out_;
        }
        void end(char *end) { out_ = end; }

    private:
        friend class CsvWriter;
        PlainFields(char *out, char separator, bool first)
            : out_(out)
            , separator_(separator)
            , first_(first)
        {
        }

        char *out_;
        char separator_;
        bool first_;
    };
    // Such fields, of at most `most` bytes in all with their separators,
    // written by `write`, which is given a PlainFields.
    template <typename Write> void plain_fields(std::size_t most, Write &&write)
    {
        if (most > buffer_.size() - used_) {
            flush();
            if (most > buffer_.size())
                buffer_.resize(most);
        }
        PlainFields fields(buffer_.data() + used_, separator_, first_in_record_);
        write(fields);
        used_ = static_cast<std::size_t>(fields.out_ - buffer_.data());
        first_in_record_ = fields.first_;
    }
    // The fields of a record as it was read: its text, when
    // Record::written_back_as_text says that field() would write its fields
    // so, with this writer's separator.
    void fields_as_read(const Record &record);
    void end_record();
    // Writes a UTF-8 byte order mark (only at the very start).
    void byte_order_mark();
    // Hands everything written so far to the sink.
    void flush();

    char separator() const { return separator_; }

private:
    // The separator before a field but the first of a record, at `out`;
    // returns where the field goes.
    char *separator_at(char *out)
    {
        if (!first_in_record_)
            *out++ = separator_;
        first_in_record_ = false;
        return out;
    }
    void plain_field_beyond_room(std::string_view text);
    void quoted_field(std::string_view text);
    void append(const char *data, std::size_t size);
    void append(char c);
    bool needs_quotes(std::string_view text) const;

    files::ByteSink &sink_;
    char separator_;
    std::string line_end_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool first_in_record_ = true;
    bool special_[256] = {}; // the characters that make a field need quotes
};

} // namespace tables
