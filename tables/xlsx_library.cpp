#include "tables/xlsx_library.h"

#include "files/file_error.h"

#include <dlfcn.h>
#include <xlsxwriter.h>

#include <optional>
#include <stdexcept>

namespace tables {

namespace {

// The functions of the library the workbook writer calls. Never unloaded.
struct XlsxLibrary {
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::lxw_workbook_free) lxw_workbook_free = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

template <typename Function> bool look_up(void *library, const char *name, Function *&function)
{
    function = reinterpret_cast<Function *>(dlsym(library, name));
    return function != nullptr;
}

struct Loading {
    std::optional<XlsxLibrary> library;
    // Why it is not there, as the dynamic loader says.
    std::string failure;
};

const Loading &loading()
{
    static const Loading loaded = []() -> Loading {
        void *handle = dlopen(xlsx_library_name().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *reason = dlerror();
            return {std::nullopt, reason != nullptr ? reason : ""};
        }
        XlsxLibrary library;
        const bool complete = look_up(handle, "workbook_new_opt", library.workbook_new_opt)
            && look_up(handle, "workbook_add_worksheet", library.workbook_add_worksheet)
            && look_up(handle, "workbook_add_format", library.workbook_add_format)
            && look_up(handle, "workbook_close", library.workbook_close)
            && look_up(handle, "lxw_workbook_free", library.lxw_workbook_free)
            && look_up(handle, "format_set_bold", library.format_set_bold)
            && look_up(handle, "format_set_num_format", library.format_set_num_format)
            && look_up(handle, "worksheet_freeze_panes", library.worksheet_freeze_panes)
            && look_up(handle, "worksheet_write_string", library.worksheet_write_string)
            && look_up(handle, "worksheet_write_number", library.worksheet_write_number)
            && look_up(handle, "worksheet_set_column", library.worksheet_set_column)
            && look_up(handle, "lxw_strerror", library.lxw_strerror);
        if (!complete) {
            const char *reason = dlerror();
            dlclose(handle);
            return {std::nullopt, reason != nullptr ? reason : ""};
        }
        return {library, {}};
    }();
    return loaded;
}

// The library, once load_xlsx_library() has found it (the writer is made
// only then).
const XlsxLibrary &library()
{
    const Loading &loaded = loading();
    if (!loaded.library)
        throw std::logic_error(xlsx_library_name() + " is not loaded: " + loaded.failure);
    return *loaded.library;
}

} // namespace

std::string xlsx_library_name()
{
    return "libxlsxwriter.so." LXW_SOVERSION;
}

void load_xlsx_library(const std::string &file)
{
    const Loading &loaded = loading();
    if (!loaded.library)
        throw files::FileError(file,
            "не удаётся записать книгу XLSX: нет библиотеки " + xlsx_library_name() + " (пакет libxlsxwriter"
                + LXW_SOVERSION + "): " + loaded.failure);
}

} // namespace tables

// The library's functions, each calling the loaded library's own.

extern "C" {

lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options)
{
    return tables::library().workbook_new_opt(filename, options);
}

lxw_worksheet *workbook_add_worksheet(lxw_workbook *workbook, const char *sheetname)
{
    return tables::library().workbook_add_worksheet(workbook, sheetname);
}

lxw_format *workbook_add_format(lxw_workbook *workbook)
{
    return tables::library().workbook_add_format(workbook);
}

lxw_error workbook_close(lxw_workbook *workbook)
{
    return tables::library().workbook_close(workbook);
}

void lxw_workbook_free(lxw_workbook *workbook)
{
    tables::library().lxw_workbook_free(workbook);
}

void format_set_bold(lxw_format *format)
{
    tables::library().format_set_bold(format);
}

void format_set_num_format(lxw_format *format, const char *num_format)
{
    tables::library().format_set_num_format(format, num_format);
}

void worksheet_freeze_panes(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col)
{
    tables::library().worksheet_freeze_panes(worksheet, row, col);
}

lxw_error worksheet_write_string(
    lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string, lxw_format *format)
{
    return tables::library().worksheet_write_string(worksheet, row, col, string, format);
}

lxw_error worksheet_write_number(
    lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format *format)
{
    return tables::library().worksheet_write_number(worksheet, row, col, number, format);
}

lxw_error worksheet_set_column(
    lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width, lxw_format *format)
{
    return tables::library().worksheet_set_column(worksheet, first_col, last_col, width, format);
}

char *lxw_strerror(lxw_error error_num)
{
    return tables::library().lxw_strerror(error_num);
}

} // extern "C"
