#include "tables/text_encoding.h"

#include "calc/utf8.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace tables {

namespace {

// How many bytes of a run outside ASCII decide the encoding.
constexpr std::size_t deciding_run_limit = 256;

// The one byte Windows-1251 leaves undefined.
constexpr char undefined_cp1251_byte = '\x98';

bool is_ascii(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

__m128i sixteen_at(const char *bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// A bit for each of the sixteen bytes at `bytes` that equals `byte`.
unsigned sixteen_equal(__m128i sixteen, char byte)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(byte))));
}

// The first byte outside ASCII in [at, end), or end.
std::size_t ascii_end(const char *bytes, std::size_t at, std::size_t end)
{
    for (; at + 16 <= end; at += 16) {
        const auto outside = static_cast<unsigned>(_mm_movemask_epi8(sixteen_at(bytes + at)));
        if (outside != 0)
            return at + static_cast<std::size_t>(std::countr_zero(outside));
    }
    while (at < end && is_ascii(bytes[at]))
        ++at;
    return at;
}

// Whether the bytes at `bytes`, two of them at least, begin with a valid
// two-byte UTF-8 sequence.
bool is_two_byte_character(const char *bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    return lead >= 0xC2 && lead <= 0xDF && (static_cast<unsigned char>(bytes[1]) & 0xC0) == 0x80;
}

// How many bits of a mask are set; the masks here have few.
std::size_t bits_set(unsigned mask)
{
    std::size_t count = 0;
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// Whether the bytes (none of them ASCII) are UTF-8, as far as they go: a
// sequence cut by their end counts as valid unless the input ends there.
bool run_is_utf8(const char *bytes, std::size_t size, bool input_ends)
{
    std::size_t i = 0;
    while (i < size) {
        const calc::utf8::Sequence sequence = calc::utf8::decode(std::string_view(bytes + i, size - i));
        switch (sequence.status) {
        case calc::utf8::Status::valid:
            i += sequence.length;
            break;
        case calc::utf8::Status::invalid:
            return false;
        case calc::utf8::Status::incomplete:
            return !input_ends;
        }
    }
    return true;
}

std::string byte_text(char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto value = static_cast<unsigned char>(byte);
    return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

// The line ends in some bytes, the line counted as the CSV reader counts
// them; after_cr tells whether the byte before them was a CR, and is left
// telling whether their last byte is.
std::size_t line_ends(const char *begin, const char *end, bool &after_cr)
{
    if (begin == end)
        return 0;
    // Each LF and each CR counts one, but for the LF of a CR LF.
    std::size_t count = 0;
    const char *at = begin;
    for (; end - at >= 16; at += 16) {
        const __m128i sixteen = sixteen_at(at);
        const unsigned line_feeds = sixteen_equal(sixteen, '\n');
        const unsigned carriage_returns = sixteen_equal(sixteen, '\r');
        if ((line_feeds | carriage_returns) == 0) {
            after_cr = false;
            continue;
        }
        const unsigned pairs = (carriage_returns & (line_feeds >> 1)) | (after_cr ? line_feeds & 1U : 0U);
        count += bits_set(line_feeds) + bits_set(carriage_returns) - bits_set(pairs);
        after_cr = (carriage_returns >> 15) != 0;
    }
    for (; at != end; ++at) {
        if (*at == '\n' && !after_cr)
            ++count;
        else if (*at == '\r')
            ++count;
        after_cr = *at == '\r';
    }
    return count;
}

} // namespace

std::string_view encoding_name(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? "UTF-8" : "Windows-1251";
}

std::optional<Encoding> encoding_named(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "utf-8" || lower == "utf8")
        return Encoding::Utf8;
    if (lower == "cp1251" || lower == "windows-1251")
        return Encoding::Cp1251;
    return std::nullopt;
}

std::optional<Encoding> encoding_of_first_run(std::string_view bytes)
{
    const auto begin = std::find_if(bytes.begin(), bytes.end(), [](char byte) { return !is_ascii(byte); });
    if (begin == bytes.end())
        return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(begin - bytes.begin());
    std::size_t end = start;
    while (end < bytes.size() && !is_ascii(bytes[end]) && end - start < deciding_run_limit)
        ++end;
    return run_is_utf8(bytes.data() + start, end - start, end == bytes.size()) ? Encoding::Utf8
                                                                               : Encoding::Cp1251;
}

// ---------------------------------------------------------------- decoding --

DecodingSource::DecodingSource(
    files::ByteSource &raw, std::optional<Encoding> encoding, std::size_t buffer_size)
    : raw_(raw)
    , encoding_(encoding)
    , decision_(encoding ? Decision::Given : Decision::Bytes)
    , raw_buffer_(std::max<std::size_t>(buffer_size, deciding_run_limit + 4))
{
}

Encoding DecodingSource::settle()
{
    if (!encoding_) {
        encoding_ = Encoding::Utf8;
        decision_ = Decision::Settled;
    }
    return *encoding_;
}

std::size_t DecodingSource::read(char *buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (!start_checked_) {
        while (end_ < 4 && fill()) {
        }
        refuse_wide_unicode(std::string_view(raw_buffer_.data(), end_), raw_.name());
        check_first_line();
        start_checked_ = true;
    }
    for (;;) {
        if (converted_begin_ < converted_.size()) {
            const std::size_t count = std::min(size, converted_.size() - converted_begin_);
            std::memcpy(buffer, converted_.data() + converted_begin_, count);
            converted_begin_ += count;
            return count;
        }
        if (begin_ < checked_) {
            const std::size_t count = std::min(size, checked_ - begin_);
            std::memcpy(buffer, raw_buffer_.data() + begin_, count);
            begin_ += count;
            return count;
        }
        if (!prepare())
            return 0;
    }
}

// The first line, as far as the header is looked for, holds no byte that no
// text holds: it is looked at whole, before anything of it is decoded, so
// that what is refused does not depend on how the bytes arrive.
void DecodingSource::check_first_line()
{
    std::size_t scanned = 0;
    for (;;) {
        for (; scanned < end_; ++scanned) {
            const char byte = raw_buffer_[scanned];
            if (byte == '\r' || byte == '\n')
                return;
            if (is_no_text_byte(byte))
                refuse_no_text(std::string_view(raw_buffer_.data(), scanned + 1), raw_.name());
        }
        if (end_ >= header_search_limit || !fill())
            return;
    }
}

// Reads more raw bytes after those kept; false when the input has ended.
bool DecodingSource::fill()
{
    if (at_end_)
        return false;
    if (begin_ > 0) {
        std::memmove(raw_buffer_.data(), raw_buffer_.data() + begin_, end_ - begin_);
        checked_ -= begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == raw_buffer_.size())
        raw_buffer_.resize(raw_buffer_.size() * 2);
    const std::size_t count = raw_.read(raw_buffer_.data() + end_, raw_buffer_.size() - end_);
    if (count == 0)
        at_end_ = true;
    end_ += count;
    return count > 0;
}

bool DecodingSource::prepare()
{
    for (;;) {
        if (!encoding_) {
            // ASCII reads alike in both encodings: it is passed on until
            // the first byte outside it.
            const char *const bytes = raw_buffer_.data();
            const std::size_t i = ascii_end(bytes, checked_, end_);
            count_lines(bytes + checked_, bytes + i);
            checked_ = i;
            if (begin_ < checked_)
                return true;
            if (i < end_) {
                std::size_t run_end = i;
                while (run_end < end_ && !is_ascii(bytes[run_end]) && run_end - i < deciding_run_limit)
                    ++run_end;
                if (run_end < end_ || at_end_ || run_end - i == deciding_run_limit)
                    decide_at(i);
            }
        }
        if (encoding_ == Encoding::Utf8) {
            check_utf8();
            if (begin_ < checked_)
                return true;
        } else if (encoding_ == Encoding::Cp1251 && checked_ < end_) {
            convert_cp1251();
            return true;
        }
        // At the end of the input, what is left is looked at once more,
        // knowing that nothing follows it.
        if (!fill() && checked_ == end_)
            return false;
    }
}

void DecodingSource::decide_at(std::size_t run_begin)
{
    const char *const bytes = raw_buffer_.data();
    std::size_t run_end = run_begin;
    while (run_end < end_ && !is_ascii(bytes[run_end]) && run_end - run_begin < deciding_run_limit)
        ++run_end;
    const bool input_ends_there = at_end_ && run_end == end_;
    encoding_ = run_is_utf8(bytes + run_begin, run_end - run_begin, input_ends_there) ? Encoding::Utf8
                                                                                      : Encoding::Cp1251;
    decision_ = Decision::Bytes;
    deciding_line_ = line_;
}

void DecodingSource::check_utf8()
{
    const char *const bytes = raw_buffer_.data();
    std::size_t i = checked_;
    while (i < end_) {
        i = ascii_end(bytes, i, end_);
        if (i == end_)
            break;
        // Two-byte characters, Cyrillic among them, the short way.
        while (i + 1 < end_ && is_two_byte_character(bytes + i))
            i += 2;
        if (i == end_ || is_ascii(bytes[i]))
            continue;
        const calc::utf8::Sequence sequence = calc::utf8::decode(std::string_view(bytes + i, end_ - i));
        if (sequence.status == calc::utf8::Status::valid) {
            i += sequence.length;
            continue;
        }
        const bool incomplete = sequence.status == calc::utf8::Status::incomplete;
        if (incomplete && !at_end_)
            break; // the rest of the character is still to come
        // Why the table is read as UTF-8, and the batch program's option
        // that reads it otherwise.
        std::string why;
        std::string option;
        if (decision_ == Decision::Given) {
            option = " (кодировка задана параметром --encoding utf-8; таблицу в Windows-1251 читает "
                     "--encoding cp1251)";
        } else if (decision_ == Decision::Bytes) {
            why = ", а строка " + std::to_string(deciding_line_)
                + " записана в UTF-8: в таблице смешаны две кодировки";
            option = " (кодировку задаёт параметр --encoding utf-8 или --encoding cp1251)";
        } else {
            why = ", а таблица читается в UTF-8: в её начале нет букв, кроме латинских";
            option = " (таблицу в Windows-1251 читает --encoding cp1251)";
        }
        if (incomplete)
            refuse(i, "файл кончается посреди символа UTF-8" + why, option);
        refuse(i, "байт " + byte_text(bytes[i]) + " не входит в текст UTF-8" + why, option);
    }
    count_lines(bytes + checked_, bytes + i);
    checked_ = i;
}

void DecodingSource::convert_cp1251()
{
    const char *const bytes = raw_buffer_.data();
    const void *undefined = std::memchr(bytes + checked_, undefined_cp1251_byte, end_ - checked_);
    if (undefined != nullptr)
        refuse(static_cast<std::size_t>(static_cast<const char *>(undefined) - bytes),
            "байт 0x98 не входит ни в текст UTF-8, ни в текст Windows-1251");
    count_lines(bytes + checked_, bytes + end_);
    converted_ = codec_.to_utf8(std::string_view(bytes + checked_, end_ - checked_));
    converted_begin_ = 0;
    begin_ = checked_ = end_;
}

void DecodingSource::count_lines(const char *begin, const char *end)
{
    line_ += line_ends(begin, end, after_cr_);
}

std::size_t DecodingSource::line_at(std::size_t offset) const
{
    bool after_cr = after_cr_;
    const char *const bytes = raw_buffer_.data();
    return line_ + line_ends(bytes + checked_, bytes + offset, after_cr);
}

void DecodingSource::refuse(std::size_t offset, const std::string &reason, const std::string &option) const
{
    throw EncodingError(name(), line_at(offset), reason, option);
}

EncodingError::EncodingError(
    const std::string &file, std::size_t line, const std::string &reason, const std::string &option)
    : files::FileError(file, line, reason + option)
    , without_option_(files::FileError(file, line, reason).what())
{
}

// ---------------------------------------------------------------- encoding --

EncodingSink::EncodingSink(files::ByteSink &raw, Encoding encoding)
    : raw_(raw)
    , encoding_(encoding)
{
}

void EncodingSink::write(const char *data, std::size_t size)
{
    if (encoding_ == Encoding::Utf8) {
        raw_.write(data, size);
        return;
    }
    std::string_view text(data, size);
    std::string joined;
    if (!held_.empty()) {
        joined = held_ + std::string(text);
        held_.clear();
        text = joined;
    }
    // A character the text ends inside of waits for the rest of it.
    std::size_t cut = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (byte < 0x80)
            break;
        if (byte >= 0xC0) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                cut = text.size() - back;
            break;
        }
    }
    held_.assign(text.substr(cut));
    const std::string encoded = codec_.from_utf8(text.substr(0, cut));
    raw_.write(encoded.data(), encoded.size());
}

void EncodingSink::finish()
{
    if (held_.empty())
        return;
    const std::string encoded = codec_.from_utf8(held_);
    held_.clear();
    raw_.write(encoded.data(), encoded.size());
}

} // namespace tables
