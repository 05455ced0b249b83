#include "tables/xlsx_writer.h"

#include "calc/indicators.h"
#include "files/folders.h"
#include "files/system_error_text.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <optional>
#include <utility>

namespace tables {

namespace {

// Column widths in characters of the sheet's font: at least Excel's default,
// and no wider than a screen's good share.
constexpr double narrowest_column = 8.43;
constexpr double widest_column = 60;

std::size_t characters_in(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
        [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the text at `at` reads as the workbook format's escape of a
// character: "_x", four hexadecimal digits, "_".
bool escape_at(std::string_view text, std::size_t at)
{
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2,
        text.begin() + static_cast<std::ptrdiff_t>(at) + 6, is_hex_digit);
}

void append_escape(std::string &out, unsigned code)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(code >> shift) & 0xF];
    out += '_';
}

} // namespace

std::string workbook_cell_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (escape_at(text, i)) {
            // The text's own "_x0041_": its "_" escaped, so that it is not
            // read as "A".
            append_escape(out, '_');
        } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
            // Characters XML cannot hold, and CR, which XML reads as LF.
            append_escape(out, byte);
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF
            && (static_cast<unsigned char>(text[i + 2]) == 0xBE
                || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // U+FFFE and U+FFFF, which no XML may hold.
            append_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// libxlsxwriter tells its faults on standard error as well, in lines of its
// own; the writer's files::FileError says them, so while the library works the
// process's standard error goes nowhere.
class LibraryMessagesSilenced {
public:
    LibraryMessagesSilenced()
    {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~LibraryMessagesSilenced()
    {
        std::fflush(stderr);
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    LibraryMessagesSilenced(const LibraryMessagesSilenced &) = delete;
    LibraryMessagesSilenced &operator=(const LibraryMessagesSilenced &) = delete;

private:
    int saved_ = -1;
};

// libxlsxwriter prints the numbers of the sheet (cell values, column
// widths) with the C library's printf, which writes them in the numeric
// conventions of the calling thread's locale: under a Russian one 54.12
// would go into the workbook as "54,12", which a spreadsheet reads as 54.
// While the library works, this thread writes numbers as the C locale does,
// whatever locale the process runs in (a window program takes the
// desktop's); other threads are left alone.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread()
        : saved_(::uselocale(c_locale()))
    {
    }
    ~CNumbersOnThisThread() { ::uselocale(saved_); }
    CNumbersOnThisThread(const CNumbersOnThisThread &) = delete;
    CNumbersOnThisThread &operator=(const CNumbersOnThisThread &) = delete;

private:
    static locale_t c_locale()
    {
        static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }
    locale_t saved_;
};

// Sets each column as wide as its widest cell, then puts the workbook
// together in its file, the library's own messages silenced when asked.
// Returns the library's error and errno after it.
std::pair<lxw_error, int> close_workbook(
    lxw_workbook *workbook, lxw_worksheet *sheet, const std::vector<std::size_t> &widths, bool silenced)
{
    const CNumbersOnThisThread c_numbers;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const double width =
            std::clamp(static_cast<double>(widths[column]) + 1, narrowest_column, widest_column);
        worksheet_set_column(
            sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
    }
    std::optional<LibraryMessagesSilenced> silencer;
    if (silenced)
        silencer.emplace();
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    return {error, errno};
}

// Why a workbook is not written: the system's reason where it gives one,
// else the library's.
std::string workbook_fault(int error, int system_error)
{
    return "не удаётся записать книгу XLSX: "
        + (system_error != 0 ? files::system_error_text(system_error)
                             : std::string(lxw_strerror(static_cast<lxw_error>(error))));
}

} // namespace

XlsxTableWriter::XlsxTableWriter(const std::string &path, const std::string &name, const OutputLayout &layout,
    DecimalSeparator decimal, LibraryMessages messages)
    : name_(name)
    , messages_(messages)
    , temporary_folder_(files::folder_of(path))
    , layout_(layout)
    , decimal_(decimal)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The rows wait beside the workbook, where there is room for it, not in
    // /tmp, which may be memory.
    options.tmpdir = temporary_folder_.data();
    options.use_zip64 = LXW_TRUE;
    const CNumbersOnThisThread c_numbers;
    std::optional<LibraryMessagesSilenced> silenced;
    if (messages_ == LibraryMessages::silenced)
        silenced.emplace();
    errno = 0;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr)
        fail(LXW_ERROR_CREATING_XLSX_FILE, errno, 0);
    sheet_ = workbook_add_worksheet(workbook_, "Результаты");
    header_format_ = workbook_add_format(workbook_);
    two_decimals_ = workbook_add_format(workbook_);
    if (sheet_ == nullptr || header_format_ == nullptr || two_decimals_ == nullptr)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno, 0);
    format_set_bold(header_format_);
    format_set_num_format(two_decimals_, "0.00");
    worksheet_freeze_panes(sheet_, 1, 0);

    const std::vector<std::string> headers = layout_.headers();
    widths_.assign(headers.size(), 0);
    for (std::size_t column = 0; column < headers.size(); ++column) {
        text(column, headers[column], header_format_, 1);
        // Bold letters are wider.
        widths_[column] = widths_[column] + widths_[column] / 10 + 1;
    }
    row_ = 1;
}

XlsxTableWriter::~XlsxTableWriter()
{
    // Not finished: nothing more is written.
    if (workbook_ != nullptr)
        lxw_workbook_free(workbook_);
}

void XlsxTableWriter::fit(std::size_t column, std::size_t width)
{
    widths_[column] = std::max(widths_[column], width);
}

void XlsxTableWriter::text(std::size_t column, std::string_view text, lxw_format *format, std::size_t line)
{
    if (text.empty())
        return;
    // The cell's text, every character of it written so that the workbook
    // stays valid and gives the text back.
    const std::string escaped = workbook_cell_text(text);
    if (text.size() > text_limit || escaped.size() > text_limit)
        throw files::FileError(name_,
            "в строке " + std::to_string(line) + " входной таблицы поле длиннее " + std::to_string(text_limit)
                + " байт: в ячейку книги XLSX оно не помещается");
    errno = 0;
    const lxw_error error = worksheet_write_string(
        sheet_, static_cast<lxw_row_t>(row_), static_cast<lxw_col_t>(column), escaped.c_str(), format);
    if (error != LXW_NO_ERROR)
        fail(error, errno, line);
    fit(column, characters_in(text));
}

void XlsxTableWriter::number(std::size_t column, double value, lxw_format *format, std::size_t shown_width)
{
    errno = 0;
    const lxw_error error = worksheet_write_number(
        sheet_, static_cast<lxw_row_t>(row_), static_cast<lxw_col_t>(column), value, format);
    if (error != LXW_NO_ERROR)
        fail(error, errno, 0);
    fit(column, shown_width);
}

// A result as the CSV shows it, as a number: the value of its text.
void XlsxTableWriter::result_number(std::size_t column, double value)
{
    const std::string shown = table_number_text(value);
    double written = value;
    const auto [end, error] = std::from_chars(shown.data(), shown.data() + shown.size(), written);
    if (error != std::errc() || end != shown.data() + shown.size()) {
        text(column, shown, nullptr, 0);
        return;
    }
    // Values beyond fixed-point texts keep their scientific form.
    const bool scientific = shown.find('E') != std::string::npos;
    number(column, written, scientific ? nullptr : two_decimals_, shown.size());
}

void XlsxTableWriter::write(const Record &row, const RowResult &result)
{
    const CNumbersOnThisThread c_numbers;
    if (row_ >= row_limit)
        throw files::FileError(name_,
            "в лист книги XLSX помещается " + std::to_string(row_limit) + " строк с заголовком, а строка "
                + std::to_string(result.line) + " входной таблицы — дальше");
    if (result.outcome == RowOutcome::Blank) {
        ++row_;
        return;
    }
    std::size_t column = 0;
    for (const OutputLayout::Carried &carried : layout_.carried) {
        const std::string_view field =
            carried.column < row.fields.size() ? row.fields[carried.column] : std::string_view();
        const std::optional<double> value =
            carried.named ? number_field_value(field, decimal_) : std::optional<double>();
        if (value)
            number(column, *value, nullptr, characters_in(field));
        else
            text(column, field, nullptr, result.line);
        ++column;
    }
    for (std::size_t position = 1; position <= calc::result_count; ++position, ++column)
        if (position <= result.results.delivered)
            result_number(column, result.results.values[position - 1]);
    text(column++, result.error, nullptr, result.line);
    if (layout_.indicators) {
        for (const double value :
            {result.indicators.comparable_burden, result.indicators.contributions_burden}) {
            if (result.indicators.available())
                result_number(column, value);
            ++column;
        }
    }
    if (layout_.flags) {
        for (const auto &flag :
            {result.flags.burden_below_sector, result.flags.wage_below_sector, result.flags.loss})
            text(column++, calc::flag_text(flag), nullptr, result.line);
    }
    if (layout_.criteria) {
        for (const criteria::Answer answer : result.criteria)
            text(column++, criteria::answer_cell(answer), nullptr, result.line);
        const std::size_t met = result.criteria_met();
        number(column++, static_cast<double>(met), nullptr, std::to_string(met).size());
        if (layout_.actual_burden) {
            if (result.actual_burden)
                result_number(column, *result.actual_burden);
            ++column;
        }
        text(column++, result.reference, nullptr, result.line);
    }
    ++row_;
}

void XlsxTableWriter::finish()
{
    lxw_workbook *const workbook = workbook_;
    workbook_ = nullptr;
    const auto [error, system_error] =
        close_workbook(workbook, sheet_, widths_, messages_ == LibraryMessages::silenced);
    if (error != LXW_NO_ERROR)
        fail(error, system_error, 0);
}

void XlsxTableWriter::fail(int error, int system_error, std::size_t line) const
{
    std::string reason = workbook_fault(error, system_error);
    if (line != 0)
        reason += " (строка " + std::to_string(line) + " входной таблицы)";
    throw files::FileError(name_, reason);
}

namespace {

// A number as the output tables write it: a sign, digits, at most one point
// and decimals; nothing for any other text, and the count of its decimals.
std::optional<std::pair<double, std::size_t>> plain_number(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const std::size_t point = text.find('.');
    return std::pair{value, point == std::string_view::npos ? 0 : text.size() - point - 1};
}

} // namespace

XlsxSheetWriter::XlsxSheetWriter(const std::string &path, const std::string &name, const std::string &sheet,
    const std::vector<std::string> &header, std::vector<Cell> cells)
    : name_(name)
    , temporary_folder_(files::folder_of(path))
    , cells_(std::move(cells))
{
    cells_.resize(header.size(), Cell::text);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temporary_folder_.data();
    const CNumbersOnThisThread c_numbers;
    const LibraryMessagesSilenced silenced;
    errno = 0;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr)
        fail(LXW_ERROR_CREATING_XLSX_FILE, errno);
    sheet_ = workbook_add_worksheet(workbook_, sheet.c_str());
    header_format_ = workbook_add_format(workbook_);
    if (sheet_ == nullptr || header_format_ == nullptr)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    format_set_bold(header_format_);
    worksheet_freeze_panes(sheet_, 1, 0);
    widths_.assign(header.size(), 0);
    for (std::size_t column = 0; column < header.size(); ++column) {
        text(column, header[column], header_format_);
        widths_[column] = widths_[column] + widths_[column] / 10 + 1;
    }
    row_ = 1;
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    if (workbook_ != nullptr)
        lxw_workbook_free(workbook_);
}

void XlsxSheetWriter::text(std::size_t column, std::string_view text, lxw_format *format)
{
    if (text.empty())
        return;
    if (text.size() > XlsxTableWriter::text_limit)
        throw files::FileError(name_,
            "поле длиннее " + std::to_string(XlsxTableWriter::text_limit)
                + " байт: в ячейку книги XLSX оно не помещается");
    const std::string terminated(text);
    errno = 0;
    const lxw_error error = worksheet_write_string(
        sheet_, static_cast<lxw_row_t>(row_), static_cast<lxw_col_t>(column), terminated.c_str(), format);
    if (error != LXW_NO_ERROR)
        fail(error, errno);
    widths_[column] = std::max(widths_[column], characters_in(text.substr(0, text.find('\0'))));
}

void XlsxSheetWriter::write(const std::vector<std::string> &row)
{
    const CNumbersOnThisThread c_numbers;
    if (row_ >= XlsxTableWriter::row_limit)
        throw files::FileError(name_,
            "в лист книги XLSX помещается " + std::to_string(XlsxTableWriter::row_limit)
                + " строк с заголовком");
    for (std::size_t column = 0; column < row.size() && column < cells_.size(); ++column) {
        const std::optional<std::pair<double, std::size_t>> number =
            cells_[column] == Cell::number ? plain_number(row[column]) : std::nullopt;
        if (!number) {
            text(column, row[column], nullptr);
            continue;
        }
        // The number shown with as many decimals as its text has.
        const std::size_t decimals = std::min<std::size_t>(number->second, 15);
        if (decimals_.size() <= decimals)
            decimals_.resize(decimals + 1, nullptr);
        if (decimals > 0 && decimals_[decimals] == nullptr) {
            decimals_[decimals] = workbook_add_format(workbook_);
            if (decimals_[decimals] == nullptr)
                fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
            format_set_num_format(decimals_[decimals], ("0." + std::string(decimals, '0')).c_str());
        }
        errno = 0;
        const lxw_error error = worksheet_write_number(sheet_, static_cast<lxw_row_t>(row_),
            static_cast<lxw_col_t>(column), number->first, decimals_[decimals]);
        if (error != LXW_NO_ERROR)
            fail(error, errno);
        widths_[column] = std::max(widths_[column], row[column].size());
    }
    ++row_;
}

void XlsxSheetWriter::finish()
{
    lxw_workbook *const workbook = workbook_;
    workbook_ = nullptr;
    const auto [error, system_error] = close_workbook(workbook, sheet_, widths_, true);
    if (error != LXW_NO_ERROR)
        fail(error, system_error);
}

void XlsxSheetWriter::fail(int error, int system_error) const
{
    throw files::FileError(name_, workbook_fault(error, system_error));
}

} // namespace tables
