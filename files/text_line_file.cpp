#include "files/text_line_file.h"

#include "files/file_ops.h"
#include "files/io.h"
#include "files/io_error.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace files {

namespace {

void require_open(const Descriptor &file)
{
    if (!file.is_open())
        throw IoError(IoError::file_not_open);
}

// Closing is checked, but an interrupted close has released the descriptor
// all the same on this system and must not be repeated.
void close_checked(Descriptor &file)
{
    const int result = file.close();
    if (close_failed(result, errno))
        throw_io_error(errno);
}

// A line that runs on past the reader's bound.
[[noreturn]] void line_too_long()
{
    throw_io_error(EFBIG);
}

} // namespace

TextLineReader::TextLineReader()
    : buffer_(std::make_unique<char[]>(buffer_size))
{
}

TextLineReader::TextLineReader(const std::string &name)
    : TextLineReader()
{
    open(name);
}

TextLineReader::TextLineReader(TextLineReader &&other) noexcept
    : file_(std::move(other.file_))
    , buffer_(std::move(other.buffer_))
    , position_(other.position_)
    , filled_(other.filled_)
    , ended_(other.ended_)
    , line_refused_(other.line_refused_)
    , codec_(std::move(other.codec_))
{
    other.reset();
}

TextLineReader &TextLineReader::operator=(TextLineReader &&other) noexcept
{
    if (this != &other) {
        file_ = std::move(other.file_);
        std::swap(buffer_, other.buffer_);
        position_ = other.position_;
        filled_ = other.filled_;
        ended_ = other.ended_;
        line_refused_ = other.line_refused_;
        std::swap(codec_, other.codec_);
        other.reset();
    }
    return *this;
}

void TextLineReader::open(const std::string &name)
{
    if (is_open())
        close();
    check_file_name(name);
    Descriptor file = open_regular_file(system_file_ops(), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(buffer_size);
    reset();
    file_ = std::move(file);
}

void TextLineReader::close()
{
    require_open(file_);
    reset();
    close_checked(file_);
}

void TextLineReader::reset() noexcept
{
    position_ = 0;
    filled_ = 0;
    ended_ = false;
    line_refused_ = false;
}

bool TextLineReader::next_byte_available()
{
    if (ended_)
        return false;
    if (position_ == filled_) {
        const ssize_t count = read_some(file_.get(), buffer_.get(), buffer_size);
        if (count < 0)
            throw_io_error(errno);
        position_ = 0;
        filled_ = static_cast<std::size_t>(count);
    }
    if (filled_ == 0 || buffer_[position_] == end_of_file_mark) {
        ended_ = true;
        return false;
    }
    return true;
}

bool TextLineReader::at_end()
{
    require_open(file_);
    if (line_refused_)
        line_too_long();
    return !next_byte_available();
}

std::string TextLineReader::read_line(std::size_t max_chars)
{
    require_open(file_);
    if (line_refused_)
        line_too_long();
    // The code page has one byte per character, so the cut is made on bytes.
    std::string bytes;
    std::size_t line_bytes = 0;
    while (next_byte_available()) {
        const char *begin = buffer_.get() + position_;
        const char *end = buffer_.get() + filled_;
        const char *stop =
            std::find_if(begin, end, [](char c) { return c == '\r' || c == end_of_file_mark; });
        const auto count = static_cast<std::size_t>(stop - begin);
        if (count > max_line_bytes - line_bytes) {
            line_refused_ = true;
            line_too_long();
        }
        line_bytes += count;
        const auto room = max_chars - std::min(max_chars, bytes.size());
        bytes.append(begin, std::min(count, room));
        position_ = static_cast<std::size_t>(stop - buffer_.get());
        if (stop == end)
            continue;
        if (*stop == '\r') {
            ++position_;
            skip_lf_after_cr();
        }
        break;
    }
    return codec_.to_utf8(bytes);
}

void TextLineReader::skip_lf_after_cr()
{
    if (next_byte_available() && buffer_[position_] == '\n')
        ++position_;
}

TextLineWriter::TextLineWriter(const std::string &name)
{
    open(name);
}

void TextLineWriter::open(const std::string &name)
{
    if (is_open())
        close();
    check_file_name(name);
    file_ = open_file(system_file_ops(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void TextLineWriter::write_line(std::string_view line)
{
    require_open(file_);
    if (const int error = write_all(file_.get(), codec_.from_utf8(line) + "\r\n"))
        throw_io_error(error);
}

void TextLineWriter::close()
{
    require_open(file_);
    close_checked(file_);
}

} // namespace files
