#include "cases/one_row_table.h"

#include "calc/utf8.h"
#include "files/byte_streams.h"
#include "files/file_error.h"
#include "files/file_failure.h"
#include "files/folders.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/quoted.h"
#include "files/system_error_text.h"
#include "tables/table.h"
#include "tables/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace cases {

namespace {

using files::quoted;

// The column of a header name; a name found twice is refused.
std::optional<std::size_t> column_named(const std::string &file, const std::vector<std::string> &header,
    std::size_t header_line, std::string_view name)
{
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (header[k] != name)
            continue;
        if (found)
            throw files::FileError(file, header_line,
                "столбец " + quoted(name) + " встречается в заголовке дважды (столбцы "
                    + std::to_string(*found + 1) + " и " + std::to_string(k + 1) + ")");
        found = k;
    }
    return found;
}

files::FileError too_large(const std::string &path, std::size_t limit, std::string_view too_large_words)
{
    return files::FileError(path,
        "файл слишком велик: в " + std::string(too_large_words) + " не бывает больше "
            + std::to_string(limit / 1024) + " КиБ");
}

// The whole content of a source, of at most `limit` bytes.
std::string content_of(files::ByteSource &file, std::size_t limit, std::string_view too_large_words)
{
    std::string bytes;
    char buffer[16 * 1024];
    while (const std::size_t count = file.read(buffer, sizeof buffer)) {
        bytes.append(buffer, count);
        if (bytes.size() > limit)
            throw too_large(file.name(), limit, too_large_words);
    }
    return bytes;
}

// The whole content of a regular file of at most `limit` bytes. A FIFO or a
// device is refused before it is opened, so that nothing waits for it.
std::string content_of(const std::string &path, std::size_t limit, std::string_view too_large_words)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        throw files::FileError(path, "не удаётся открыть: " + files::system_error_text(errno));
    if (S_ISDIR(status.st_mode))
        throw files::FileError(path, "это папка, а не файл");
    if (!S_ISREG(status.st_mode))
        throw files::FileError(path, "это не обычный файл, а устройство, канал или сокет");
    if (static_cast<std::size_t>(status.st_size) > limit)
        throw too_large(path, limit, too_large_words);
    files::InputFile file(as_file_path(path));
    return content_of(file, limit, too_large_words);
}

constexpr std::string_view one_row_words = "таблице из заголовка и одной строки";
constexpr std::string_view small_table_words = "таком файле";

// The content in UTF-8: a table whose first bytes outside ASCII are no
// UTF-8 is in Windows-1251, as the batch program and the table window read
// it, and is converted (0x98, which Windows-1251 leaves undefined, is
// refused). In a table in UTF-8, a text that is not is refused with its
// column once the table is read.
std::string decoded(const std::string &file, std::string bytes)
{
    if (tables::encoding_of_first_run(bytes) != tables::Encoding::Cp1251)
        return bytes;
    files::MemorySource raw(file, std::move(bytes));
    tables::DecodingSource decoding(raw, tables::Encoding::Cp1251);
    std::string text;
    char buffer[16 * 1024];
    while (const std::size_t count = decoding.read(buffer, sizeof buffer))
        text.append(buffer, count);
    return text;
}

} // namespace

std::string as_file_path(const std::string &path)
{
    return path.empty() || path == "-" ? "./" + path : path;
}

std::optional<std::size_t> OneRowTable::column(std::string_view name) const
{
    return column_named(file, header, header_line, name);
}

std::string OneRowTable::text(std::string_view name) const
{
    const auto at = column(name);
    return at ? row[*at] : std::string();
}

tables::Record OneRowTable::header_record() const
{
    tables::Record record;
    record.line = header_line;
    record.fields.assign(header.begin(), header.end());
    return record;
}

namespace {

// Reads the header and the rows of a table whose bytes are `content`.
SmallTable read_rows(const std::string &path, std::string content,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    files::MemorySource source(path, decoded(path, std::move(content)));
    tables::CsvReader reader(source, 64 * 1024);
    SmallTable table;
    table.file = path;

    tables::Record record;
    if (!reader.read_header(record, score))
        throw files::FileError(path, "файл пуст: нет ни заголовка, ни " + std::string(row_words));
    if (record.misquoted_field)
        throw files::FileError(path, record.line, tables::misquoted_fault(*record.misquoted_field));
    table.header.assign(record.fields.begin(), record.fields.end());
    table.header_line = record.line;
    for (std::size_t k = 0; k < table.header.size(); ++k)
        if (!calc::utf8::is_valid(table.header[k]))
            throw files::FileError(
                path, table.header_line, "столбец " + std::to_string(k + 1) + ": текст не в кодировке UTF-8");

    while (reader.next(record)) {
        if (record.blank)
            continue;
        if (record.misquoted_field)
            throw files::FileError(path, record.line, tables::misquoted_fault(*record.misquoted_field));
        if (record.fields.size() != table.header.size())
            throw files::FileError(
                path, record.line, tables::field_count_fault(record.fields.size(), table.header.size()));
        for (std::size_t k = 0; k < record.fields.size(); ++k)
            if (!calc::utf8::is_valid(record.fields[k]))
                throw files::FileError(
                    path, record.line, "столбец " + std::to_string(k + 1) + ": текст не в кодировке UTF-8");
        table.rows.emplace_back(record.fields.begin(), record.fields.end());
        table.row_lines.push_back(record.line);
    }
    return table;
}

// The one row of a table read whole.
OneRowTable one_row_of(SmallTable read, std::string_view row_words)
{
    if (read.rows.empty())
        throw files::FileError(read.file, "после заголовка нет " + std::string(row_words));
    if (read.rows.size() > 1)
        throw files::FileError(read.file, read.row_lines[1],
            "в файле больше одной " + std::string(row_words) + ": здесь начинается вторая");
    OneRowTable table;
    table.file = std::move(read.file);
    table.header = std::move(read.header);
    table.header_line = read.header_line;
    table.row = std::move(read.rows.front());
    table.row_line = read.row_lines.front();
    return table;
}

} // namespace

OneRowTable read_one_row_table(const std::string &path,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    return one_row_of(
        read_rows(path, content_of(path, one_row_table_limit, one_row_words), score, row_words), row_words);
}

OneRowTable read_one_row_table(files::ByteSource &file,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    return one_row_of(
        read_rows(file.name(), content_of(file, one_row_table_limit, one_row_words), score, row_words),
        row_words);
}

std::string read_small_file(const std::string &path)
{
    return content_of(path, small_table_limit, small_table_words);
}

std::string read_small_file(files::ByteSource &file)
{
    return content_of(file, small_table_limit, small_table_words);
}

SmallTable read_small_table(const std::string &path,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    return read_rows(path, content_of(path, small_table_limit, small_table_words), score, row_words);
}

SmallTable read_small_table(files::ByteSource &file,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    return read_rows(file.name(), content_of(file, small_table_limit, small_table_words), score, row_words);
}

std::optional<std::size_t> SmallTable::column(std::string_view name) const
{
    return column_named(file, header, header_line, name);
}

std::string SmallTable::text(std::size_t row, std::string_view name) const
{
    const auto at = column(name);
    return at ? rows.at(row)[*at] : std::string();
}

void write_small_table(const std::string &path, const std::vector<std::string> &header,
    const std::vector<std::vector<std::string>> &rows)
{
    try {
        files::make_folders(files::folder_of(path));
    } catch (const files::FileFailure &failure) {
        throw files::file_error(path, failure);
    }
    files::OutputFile file(as_file_path(path), files::private_file_mode);
    tables::CsvWriter writer(file, table_separator, std::string(table_line_end));
    writer.byte_order_mark();
    for (const std::string &name : header)
        writer.field(name);
    writer.end_record();
    for (const std::vector<std::string> &row : rows) {
        for (const std::string &text : row)
            writer.field(text);
        writer.end_record();
    }
    writer.flush();
    file.commit();
}

} // namespace cases
