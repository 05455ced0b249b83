#pragma once

#include "files/byte_streams.h"
#include "tables/csv.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cases {

// The files of this folder are small tables that a spreadsheet opens: a
// header and one row (a case, a setting), or a header and rows (the rate
// sets, the sector's references). They are read whole, within these sizes.
inline constexpr std::size_t one_row_table_limit = 1024 * 1024;
inline constexpr std::size_t small_table_limit = 16 * 1024 * 1024;

// A table of a header and rows, read whole.
struct SmallTable {
    std::string file;
    std::vector<std::string> header;
    std::size_t header_line = 0;
    std::vector<std::vector<std::string>> rows;
    // The line each row starts on.
    std::vector<std::size_t> row_lines;

    // The column of a header name; throws files::FileError when the header
    // names it twice.
    std::optional<std::size_t> column(std::string_view name) const;
    // A row's text in the column of that name, empty without the column.
    std::string text(std::size_t row, std::string_view name) const;
};

// A table of a header and one row, read whole.
struct OneRowTable {
    std::string file;
    std::vector<std::string> header;
    std::vector<std::string> row;
    std::size_t header_line = 0;
    std::size_t row_line = 0;

    // The column of a header name; throws files::FileError when the header
    // names it twice.
    std::optional<std::size_t> column(std::string_view name) const;
    // The row's text in the column of that name, empty without the column.
    std::string text(std::string_view name) const;
    // The header as a record, its fields views into `header`.
    tables::Record header_record() const;
};

// Reads a table of a header and one row from a regular file; blank lines
// are passed over. `score` chooses the separator from the header as the
// batch program does; `row_words` names the row in messages, in the
// genitive ("строки расчета"). Throws files::FileError, naming the file (and the line where
// there is one), for a file that cannot be read, is not a regular file, is
// larger than one_row_table_limit, holds text that is not UTF-8 in a table
// in UTF-8 or 0x98 in one in Windows-1251, has no header, no row or
// more than one, a row whose field count differs from the header's, or a
// quote out of place.
OneRowTable read_one_row_table(const std::string &path,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words);
// The same from a file already open (named by its name()), which may be any
// file that ends.
OneRowTable read_one_row_table(files::ByteSource &file,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words);

// Reads a table of a header and any number of rows (none too) from a
// regular file of at most small_table_limit bytes, as read_one_row_table
// reads one; `row_words` names a row in messages, in the genitive.
SmallTable read_small_table(const std::string &path,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words);
SmallTable read_small_table(files::ByteSource &file,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words);

// The whole content of a regular file of at most small_table_limit bytes;
// a FIFO or a device is refused before it is opened. Throws
// files::FileError.
std::string read_small_file(const std::string &path);
std::string read_small_file(files::ByteSource &file);

// Writes a small table as the program writes its tables, under a temporary
// name beside the file and renamed into place, making the folder (the
// user's only) when it is missing: a failure leaves the old file whole. A
// new file is readable by its user alone (0600); one that was there keeps
// its mode. Throws files::FileError naming the file.
void write_small_table(const std::string &path, const std::vector<std::string> &header,
    const std::vector<std::vector<std::string>> &rows);

// The way the program writes its tables: UTF-8 with a byte order mark, ";"
// between fields, CR LF at the end of each line.
inline constexpr char table_separator = ';';
inline constexpr std::string_view table_line_end = "\r\n";

// The path of a file as the table files take it: "-" (which they read as
// standard input, or write as standard output) becomes "./-", the file of
// that name.
std::string as_file_path(const std::string &path);

} // namespace cases
