#include "cases/one_row_table.h"

#include "files/byte_streams.h"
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

files::FileError too_large(const std::string &path)
{
    return files::FileError(path,
        "файл слишком велик: в таблице из заголовка и одной строки не бывает больше "
            + std::to_string(one_row_table_limit / 1024) + " КиБ");
}

// The whole content of a source, of at most one_row_table_limit bytes.
std::string content_of(files::ByteSource &file)
{
    std::string bytes;
    char buffer[16 * 1024];
    while (const std::size_t count = file.read(buffer, sizeof buffer)) {
        bytes.append(buffer, count);
        if (bytes.size() > one_row_table_limit)
            throw too_large(file.name());
    }
    return bytes;
}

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

bool is_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::optional<std::size_t> OneRowTable::column(std::string_view name) const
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

OneRowTable read_one_row_table(const std::string &path,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    // A FIFO or a device is refused before it is opened.
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        throw files::FileError(path, "не удаётся открыть: " + files::system_error_text(errno));
    if (S_ISDIR(status.st_mode))
        throw files::FileError(path, "это папка, а не файл");
    if (!S_ISREG(status.st_mode))
        throw files::FileError(path, "это не обычный файл, а устройство, канал или сокет");
    if (static_cast<std::size_t>(status.st_size) > one_row_table_limit)
        throw too_large(path);
    files::InputFile file(as_file_path(path));
    return read_one_row_table(file, score, row_words);
}

OneRowTable read_one_row_table(files::ByteSource &file,
    const std::function<std::size_t(const tables::Record &)> &score, std::string_view row_words)
{
    const std::string &path = file.name();
    files::MemorySource source(path, decoded(path, content_of(file)));
    tables::CsvReader reader(source, 64 * 1024);
    OneRowTable table;
    table.file = path;

    tables::Record record;
    if (!reader.read_header(record, score))
        throw files::FileError(path, "файл пуст: нет ни заголовка, ни " + std::string(row_words));
    if (record.misquoted_field)
        throw files::FileError(path, record.line, tables::misquoted_fault(*record.misquoted_field));
    table.header.assign(record.fields.begin(), record.fields.end());
    table.header_line = record.line;

    bool found = false;
    while ((found = reader.next(record)) && record.blank) {
    }
    if (!found)
        throw files::FileError(path, "после заголовка нет " + std::string(row_words));
    if (record.misquoted_field)
        throw files::FileError(path, record.line, tables::misquoted_fault(*record.misquoted_field));
    if (record.fields.size() != table.header.size())
        throw files::FileError(
            path, record.line, tables::field_count_fault(record.fields.size(), table.header.size()));
    table.row.assign(record.fields.begin(), record.fields.end());
    table.row_line = record.line;
    while (reader.next(record)) {
        if (!record.blank)
            throw files::FileError(path, record.line,
                "в файле больше одной " + std::string(row_words) + ": здесь начинается вторая");
    }

    for (std::size_t k = 0; k < table.header.size(); ++k) {
        if (!is_utf8(table.header[k]))
            throw files::FileError(
                path, table.header_line, "столбец " + std::to_string(k + 1) + ": текст не в кодировке UTF-8");
        if (!is_utf8(table.row[k]))
            throw files::FileError(
                path, table.row_line, "столбец " + std::to_string(k + 1) + ": текст не в кодировке UTF-8");
    }
    return table;
}

} // namespace cases
