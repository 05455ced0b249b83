#pragma once

#include "tables/number_fields.h"
#include "tables/table.h"
#include "tables/table_writers.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tables {

// The output table as an XLSX workbook of one sheet, written by
// libxlsxwriter in constant memory: each row goes to a temporary file
// beside the workbook as it comes, and the workbook is put together by
// finish().
//
// The header row is bold and frozen, the columns as wide as their widest
// cell. The results and the indicators are numbers shown with two decimals
// (the values of the texts the CSV holds); the carried inputs and rates
// are numbers where they are number texts, texts otherwise; everything
// else is text, every character of it given back (workbook_cell_text).
// What becomes of the lines libxlsxwriter writes on standard error about its
// faults (the writer's own error says them too). Silencing them sends the
// whole process's standard error nowhere while the library works: for a
// program of one thread alone (kalventa-batch), never for the windows,
// whose other threads' messages would be lost.
enum class LibraryMessages { shown, silenced };

// A text as a cell of a workbook holds it, in the format's own escape
// (_xHHHH_, which spreadsheet programs read back as the character): the
// characters XML cannot hold (C0 controls but TAB and LF, U+FFFE, U+FFFF)
// and CR (which XML reads as LF); and a "_" that begins what would read as
// such an escape ("_x0041_"), as _x005F_, so that the text comes back as it
// was.
std::string workbook_cell_text(std::string_view text);

class XlsxTableWriter final : public TableWriter {
public:
    // The most rows a sheet holds, the header's among them.
    static constexpr std::size_t row_limit = 1048576;
    // The longest text a cell holds, in bytes of UTF-8.
    static constexpr std::size_t text_limit = 32767;

    // Writes the workbook at `path`, a file the caller may then put in
    // place; `name` is how messages name the output. `decimal` is the
    // separator of the carried number fields. Throws files::FileError.
    XlsxTableWriter(const std::string &path, const std::string &name, const OutputLayout &layout,
        DecimalSeparator decimal, LibraryMessages messages = LibraryMessages::shown);
    ~XlsxTableWriter() override;
    XlsxTableWriter(const XlsxTableWriter &) = delete;
    XlsxTableWriter &operator=(const XlsxTableWriter &) = delete;

    void write(const Record &row, const RowResult &result) override;
    // Sets the widths and puts the workbook together. Throws files::FileError.
    void finish() override;

private:
    void text(std::size_t column, std::string_view text, lxw_format *format, std::size_t line);
    void number(std::size_t column, double value, lxw_format *format, std::size_t shown_width);
    void result_number(std::size_t column, double value);
    void fit(std::size_t column, std::size_t width);
    [[noreturn]] void fail(int error, int system_error, std::size_t line) const;

    std::string name_;
    LibraryMessages messages_;
    std::string temporary_folder_;
    OutputLayout layout_;
    DecimalSeparator decimal_;
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *header_format_ = nullptr;
    lxw_format *two_decimals_ = nullptr;
    std::size_t row_ = 0;
    // The width of each column's widest cell, in characters.
    std::vector<std::size_t> widths_;
};

} // namespace tables
