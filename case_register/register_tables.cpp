#include "case_register/register_tables.h"

#include "calc/tax_computation.h"
#include "cases/one_row_table.h"
#include "tables/results_file.h"
#include "tables/table.h"
#include "tables/xlsx_writer.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace case_register {

namespace {

constexpr std::string_view revision_column = "Ревизия";
constexpr std::string_view saved_by_column = "Сохранил";
constexpr std::string_view saved_at_column = "Сохранено (UTC)";
constexpr std::string_view losses_column = "Критерий 2";
constexpr std::string_view growth_column = "Критерий 4";

} // namespace

const std::vector<std::string> &register_columns()
{
    static const std::vector<std::string> names{std::string(revision_column), std::string(saved_by_column),
        std::string(saved_at_column), std::string(losses_column), std::string(growth_column)};
    return names;
}

const std::vector<std::string> &case_figure_columns()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> listed{
            std::string(calc::comparable_burden_name), std::string(calc::actual_burden_name)};
        for (const int number : criteria::single_period_numbers)
            listed.push_back(criteria::criterion_column(number));
        return listed;
    }();
    return names;
}

cases::CaseFigures stored_figures(const CaseColumns &columns)
{
    // An empty table of references: the case is compared with the row its
    // case file recorded.
    return cases::figures_of(case_of(columns), tables::SectorReferenceTable{});
}

cases::CaseFigures stored_figures(const StoredCase &stored)
{
    return stored_figures(stored.columns);
}

std::vector<std::string> figure_texts(const cases::CaseFigures &figures)
{
    std::vector<std::string> texts{figures.indicators.available()
            ? tables::table_number_text(figures.indicators.comparable_burden)
            : std::string(),
        figures.actual_burden ? tables::table_number_text(*figures.actual_burden) : std::string()};
    for (const criteria::Criterion &criterion : figures.criteria)
        texts.emplace_back(criteria::answer_text(criterion.answer));
    return texts;
}

TextTable history_table(const std::vector<StoredCase> &history)
{
    // The columns the table puts first, from the cases.
    std::vector<std::string> leading{std::string(cases::name_column), std::string(cases::inn_column),
        std::string(cases::kpp_column), std::string(cases::inspector_column)};
    for (const std::string_view symbol : calc::input_symbols)
        leading.emplace_back(symbol);
    for (const std::string &result : tables::result_headers())
        leading.push_back(result);

    std::set<std::string> placed(leading.begin(), leading.end());
    placed.insert(std::string(cases::period_column));
    placed.insert(register_columns().begin(), register_columns().end());
    placed.insert(case_figure_columns().begin(), case_figure_columns().end());
    std::vector<std::string> others;
    for (const StoredCase &stored : history)
        for (const std::string &name : stored.columns.header)
            if (placed.insert(name).second)
                others.push_back(name);

    TextTable table;
    table.header.emplace_back(cases::period_column);
    table.header.insert(table.header.end(), leading.begin(), leading.end());
    table.header.insert(table.header.end(), others.begin(), others.end());
    table.header.insert(table.header.end(), case_figure_columns().begin(), case_figure_columns().end());
    table.header.insert(table.header.end(), register_columns().begin(), register_columns().end());

    const std::vector<criteria::PeriodCriteria> criteria = criteria_by_period(history);
    for (std::size_t k = 0; k < history.size(); ++k) {
        const StoredCase &stored = history[k];
        std::vector<std::string> row{stored.period.text()};
        for (const std::string &name : leading)
            row.push_back(stored.columns.text(name));
        for (const std::string &name : others)
            row.push_back(stored.columns.text(name));
        // A case that holds a column of such a name (a case file that has
        // gained one) is shown with its own text there.
        const std::vector<std::string> figures = figure_texts(stored_figures(stored));
        for (std::size_t f = 0; f < figures.size(); ++f) {
            const std::optional<std::string_view> own = stored.columns.find(case_figure_columns()[f]);
            row.push_back(own ? std::string(*own) : figures[f]);
        }
        row.push_back(std::to_string(stored.revision));
        row.push_back(stored.saved_by);
        row.push_back(stored.saved_at);
        row.emplace_back(criteria::answer_text(criteria[k].losses.answer));
        row.emplace_back(criteria::answer_text(criteria[k].growth.answer));
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<std::string> firms_header()
{
    return {std::string(cases::inn_column), std::string(cases::name_column), "Периодов", "Последний период",
        std::string(losses_column), std::string(growth_column), "Критериев"};
}

std::vector<std::string> firm_row(const FirmSummary &firm)
{
    return {firm.inn, firm.name, std::to_string(firm.periods), firm.last_period.text(),
        std::string(criteria::answer_text(firm.criteria.losses.answer)),
        std::string(criteria::answer_text(firm.criteria.growth.answer)),
        std::to_string(firm.criteria_met() + latest_period_criteria_met(firm))};
}

int latest_period_criteria_met(const FirmSummary &firm)
{
    std::array<bool, criteria::single_period_numbers.size()> met{};
    for (const CaseColumns &latest : firm.latest) {
        const cases::CaseFigures figures = stored_figures(latest);
        for (std::size_t k = 0; k < met.size(); ++k)
            met[k] = met[k] || figures.criteria[k].answer == criteria::Answer::yes;
    }
    return static_cast<int>(std::count(met.begin(), met.end(), true));
}

TableFile::TableFile(const std::string &path)
    : file_(path.empty() ? std::string() : cases::as_file_path(path))
    , csv_(file_, cases::table_separator, std::string(cases::table_line_end))
{
    csv_.byte_order_mark();
}

void TableFile::record(const std::vector<std::string> &fields)
{
    for (const std::string &field : fields)
        csv_.field(field);
    csv_.end_record();
}

void TableFile::finish()
{
    csv_.flush();
    file_.commit();
}

namespace {

// The columns of the register's tables that hold numbers.
bool number_column(const std::string &name)
{
    static const std::set<std::string> numbers = [] {
        std::set<std::string> names{std::string(revision_column), std::string(calc::comparable_burden_name),
            std::string(calc::actual_burden_name), "Периодов", "Критериев"};
        for (const std::string_view symbol : calc::input_symbols)
            names.emplace(symbol);
        for (const std::string &result : tables::result_headers())
            names.insert(result);
        return names;
    }();
    return numbers.contains(name);
}

void write_workbook(const std::string &path, const TextTable &table)
{
    constexpr const char *regular_file_only = "книга XLSX пишется только в обычный файл";
    // Refused before anything is opened: a FIFO would wait for a reader.
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        throw files::FileError(path, regular_file_only);
    files::OutputFile output(path);
    if (output.temporary_path().empty())
        throw files::FileError(output.name(), regular_file_only);
    std::vector<tables::XlsxSheetWriter::Cell> cells;
    for (const std::string &name : table.header)
        cells.push_back(number_column(name) ? tables::XlsxSheetWriter::Cell::number
                                            : tables::XlsxSheetWriter::Cell::text);
    tables::XlsxSheetWriter writer(output.temporary_path(), output.name(), "Журнал", table.header, cells);
    for (const std::vector<std::string> &row : table.rows)
        writer.write(row);
    writer.finish();
    output.commit();
}

} // namespace

void write_table(const std::string &path, const TextTable &table)
{
    if (tables::is_workbook_name(path)) {
        write_workbook(path, table);
        return;
    }
    TableFile file(path);
    file.record(table.header);
    for (const std::vector<std::string> &row : table.rows)
        file.record(row);
    file.finish();
}

TextTable criteria_table(const criteria::PeriodCriteria &criteria)
{
    TextTable table;
    table.header = {"Критерий", "Ответ", "Показатели"};
    table.rows.push_back({"2 — убытки в течение двух и более календарных лет",
        std::string(criteria::answer_text(criteria.losses.answer)), criteria.losses.figures});
    table.rows.push_back({"3 — доля вычетов по НДС 89 % и более за 12 месяцев",
        std::string(criteria::answer_text(criteria.deductions.answer)), criteria.deductions.figures});
    table.rows.push_back({"4 — опережающий темп роста расходов над темпом роста доходов",
        std::string(criteria::answer_text(criteria.growth.answer)), criteria.growth.figures});
    return table;
}

} // namespace case_register
