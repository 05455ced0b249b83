#pragma once

#include "files/cp1251.h"
#include "files/descriptor.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace files {

// Text files of the program, in its one line format:
//  - bytes in the Windows Cyrillic code page (Windows-1251), UTF-8 in memory;
//  - a line ends at CR, and an LF right after the CR is skipped; an LF on its
//    own is an ordinary character of the line;
//  - a Ctrl+Z character (code 26) or the physical end ends the file;
//  - reading past the end yields empty lines, without error;
//  - written lines end with CR LF.
// Names are used as given, so a bare name is looked up in the current
// working directory. Every failing call throws IoError.
//
// The program's text files are small: only a regular file is read (anything
// else is "File access denied", and opening never waits for a writer), and
// a line longer than max_line_bytes is refused as too large ("I/O error 27",
// the system's code for a file too large), so a file that never ends cannot
// hold up the program nor fill its memory.

inline constexpr char end_of_file_mark = '\x1A';

class TextLineReader {
public:
    static constexpr std::size_t buffer_size = 4096;
    static constexpr std::size_t whole_line = std::numeric_limits<std::size_t>::max();
    // The longest line read, in bytes of the file: far beyond any line the
    // program writes (a password hash line is under 100 characters) or
    // shows (a splash line shows 100).
    static constexpr std::size_t max_line_bytes = 16 * 1024;

    TextLineReader();
    explicit TextLineReader(const std::string &name);
    TextLineReader(TextLineReader &&other) noexcept;
    TextLineReader &operator=(TextLineReader &&other) noexcept;
    TextLineReader(const TextLineReader &) = delete;
    TextLineReader &operator=(const TextLineReader &) = delete;

    // Opens the file for reading; a file still open is closed first.
    void open(const std::string &name);
    bool is_open() const noexcept { return file_.is_open(); }

    // The next line. With max_chars, only its first max_chars characters are
    // kept and the rest of the line is skipped. A line of more than
    // max_line_bytes bytes, kept or skipped, is refused once that many have
    // been read; the reader then refuses every further read.
    std::string read_line(std::size_t max_chars = whole_line);

    // True when no character is left before the end of the file.
    bool at_end();

    void close();

private:
    bool next_byte_available();
    void skip_lf_after_cr();
    void reset() noexcept;

    Descriptor file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    // A line was refused as too long: the rest of the file is not read.
    bool line_refused_ = false;
    Cp1251Codec codec_;
};

class TextLineWriter {
public:
    TextLineWriter() = default;
    explicit TextLineWriter(const std::string &name);

    // Creates the file anew: an existing one is truncated. A file still open
    // is closed first.
    void open(const std::string &name);
    bool is_open() const noexcept { return file_.is_open(); }

    // Writes line followed by CR LF. Characters the code page cannot hold are
    // written as "?".
    void write_line(std::string_view line);

    void close();

private:
    Descriptor file_;
    Cp1251Codec codec_;
};

} // namespace files
