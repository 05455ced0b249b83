#pragma once

#include "files/cp1251.h"
#include "tables/csv.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// The encodings of the tables the program reads and writes: UTF-8, and the
// Windows Cyrillic code page many Russian spreadsheet programs still save
// CSV in.
enum class Encoding { Utf8, Cp1251 };

// "UTF-8", "Windows-1251".
std::string_view encoding_name(Encoding encoding);

// The encoding a user names: "utf-8" or "utf8", "cp1251" or "windows-1251",
// in any case; nothing for another name.
std::optional<Encoding> encoding_named(std::string_view name);

// The encoding that the first run of bytes outside ASCII in a whole text
// decides, as DecodingSource decides it: UTF-8 when the run is valid UTF-8,
// Windows-1251 when it is not; nothing for a text all in ASCII.
std::optional<Encoding> encoding_of_first_run(std::string_view bytes);

// Bytes that the encoding a table is read in cannot hold. The message names
// the batch program's option that chooses the encoding; a window, which
// offers the choice itself, shows the message without it.
class EncodingError : public files::FileError {
public:
    EncodingError(
        const std::string &file, std::size_t line, const std::string &reason, const std::string &option);

    // The message without the option.
    const std::string &without_option() const { return without_option_; }

private:
    std::string without_option_;
};

// The bytes of a table, read through as UTF-8 text.
//
// Given an encoding, the source reads it: UTF-8 is checked and passed on,
// Windows-1251 is converted. Without one, the source decides as it reads:
// ASCII is the same in both; the first run of bytes outside ASCII decides
// UTF-8 when it is valid UTF-8 and Windows-1251 when it is not. Until then
// settle() may decide UTF-8 for whatever comes later.
//
// An input whose first line holds a control character that no text holds
// (is_no_text_byte) is no table: refused before anything is decoded.
// Bytes that the encoding being read cannot hold end the reading with an
// EncodingError naming the line and the option that chooses the encoding: bytes
// that are not UTF-8 in a table read as UTF-8, and 0x98, the one byte
// Windows-1251 leaves undefined, in one read as Windows-1251. Lines are
// counted as the CSV reader counts them (CR LF, LF or CR each end one).
class DecodingSource : public files::ByteSource {
public:
    explicit DecodingSource(files::ByteSource &raw, std::optional<Encoding> encoding = std::nullopt,
        std::size_t buffer_size = 64 * 1024);

    const std::string &name() const override { return raw_.name(); }
    std::size_t read(char *buffer, std::size_t size) override;

    // The encoding being read, once given or decided.
    std::optional<Encoding> encoding() const { return encoding_; }
    // The line whose bytes decided the encoding; 0 when it was given or
    // settled.
    std::size_t deciding_line() const { return deciding_line_; }
    // Decides UTF-8 if nothing has decided yet, and returns the encoding.
    Encoding settle();

private:
    enum class Decision { Given, Bytes, Settled };

    // Checks or converts more of the raw bytes into ready bytes; false at
    // the end of the input.
    bool prepare();
    void check_first_line();
    bool fill();
    void decide_at(std::size_t run_begin);
    void check_utf8();
    void convert_cp1251();
    void count_lines(const char *begin, const char *end);
    std::size_t line_at(std::size_t offset) const;
    [[noreturn]] void refuse(
        std::size_t offset, const std::string &reason, const std::string &option = {}) const;

    files::ByteSource &raw_;
    // Whether the input's first bytes were looked at for a wide byte-order mark.
    bool start_checked_ = false;
    std::optional<Encoding> encoding_;
    Decision decision_ = Decision::Given;
    std::size_t deciding_line_ = 0;
    files::Cp1251Codec codec_;

    // Raw bytes: [begin_, checked_) are ready to hand on (UTF-8 and ASCII),
    // [checked_, end_) are still to be looked at.
    std::vector<char> raw_buffer_;
    std::size_t begin_ = 0;
    std::size_t checked_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    // Text converted from Windows-1251, [converted_begin_, end) ready.
    std::string converted_;
    std::size_t converted_begin_ = 0;

    // The line at checked_, and whether the byte before it was a CR.
    std::size_t line_ = 1;
    bool after_cr_ = false;
};

// Writes UTF-8 text on in an encoding: UTF-8 as it is, Windows-1251
// converted (a character the code page cannot hold becomes "?"). A
// character split between two writes is converted whole.
class EncodingSink : public files::ByteSink {
public:
    EncodingSink(files::ByteSink &raw, Encoding encoding);

    void write(const char *data, std::size_t size) override;
    // Writes what is held of a character left incomplete (as "?"): call it
    // after the last write.
    void finish();

    Encoding encoding() const { return encoding_; }

private:
    files::ByteSink &raw_;
    Encoding encoding_;
    files::Cp1251Codec codec_;
    std::string held_;
};

} // namespace tables
