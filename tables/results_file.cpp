#include "tables/results_file.h"

#include "tables/xlsx_library.h"
#include "tables/xlsx_writer.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <sys/stat.h>

namespace tables {

bool is_workbook_name(const std::string &path)
{
    constexpr std::string_view extension = ".xlsx";
    if (path.size() <= extension.size())
        return false;
    const std::string end = path.substr(path.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

namespace {

constexpr const char *regular_file_only = "книга XLSX пишется только в обычный файл";

// Refuses a workbook name that stands for something other than a regular
// file before anything is opened.
bool checked_workbook_name(const std::string &path)
{
    if (!is_workbook_name(path))
        return false;
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        throw files::FileError(path, regular_file_only);
    return true;
}

} // namespace

ResultsFile::ResultsFile(const std::string &path, LibraryMessages messages)
    : workbook_(checked_workbook_name(path))
    , messages_(messages)
    , output_(path)
{
    if (workbook_ && output_.temporary_path().empty())
        throw files::FileError(output_.name(), regular_file_only);
}

std::unique_ptr<TableWriter> ResultsFile::writer(const OutputLayout &layout, const OutputForm &form)
{
    if (workbook_) {
        load_xlsx_library(output_.name());
        return std::make_unique<XlsxTableWriter>(
            output_.temporary_path(), output_.name(), layout, form.decimal, messages_);
    }
    return std::make_unique<CsvTableWriter>(output_, layout, form);
}

} // namespace tables
