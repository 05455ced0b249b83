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
    const CNumbersOnThisThread c_numbers;
    for (std::size_t column = 0; column < widths_.size(); ++column) {
        const double width =
            std::clamp(static_cast<double>(widths_[column]) + 1, narrowest_column, widest_column);
        worksheet_set_column(
            sheet_, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
    }
    lxw_workbook *const workbook = workbook_;
    workbook_ = nullptr;
    lxw_error error = LXW_NO_ERROR;
    int system_error = 0;
    {
        std::optional<LibraryMessagesSilenced> silenced;
        if (messages_ == LibraryMessages::silenced)
            silenced.emplace();
        errno = 0;
        error = workbook_close(workbook);
        system_error = errno;
    }
    if (error != LXW_NO_ERROR)
        fail(error, system_error, 0);
}

void XlsxTableWriter::fail(int error, int system_error, std::size_t line) const
{
    std::string reason = "не удаётся записать книгу XLSX: ";
    if (system_error != 0)
        reason += files::system_error_text(system_error);
    else
        reason += lxw_strerror(static_cast<lxw_error>(error));
    if (line != 0)
        reason += " (строка " + std::to_string(line) + " входной таблицы)";
    throw files::FileError(name_, reason);
}

} // namespace tables
