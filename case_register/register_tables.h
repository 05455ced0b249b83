#pragma once

#include "case_register/case_register.h"
#include "cases/case_figures.h"
#include "criteria/period_criteria.h"
#include "files/output_file.h"
#include "tables/csv.h"

#include <string>
#include <vector>

namespace case_register {

// The register's tables as the command-line program writes them and a
// window shows them: a header and rows of texts.
struct TextTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// The columns only the register's tables have (the revision, who saved it
// and when, the criteria over periods): an import leaves them out, so that
// a history imported again gives the same cases.
const std::vector<std::string> &register_columns();

// The figures a history shows of each stored case beside its texts, as the
// case computes them: "Сопоставимая налоговая нагрузка, %", "Фактическая
// налоговая нагрузка, %" and the criteria of the period, "Критерий 1",
// "Критерий 3", "Критерий 5", "Критерий 7", "Критерий 11". An import leaves
// them out, as it leaves out every column of an earlier run's results.
const std::vector<std::string> &case_figure_columns();

// What a stored case computes to: its texts computed as the output window
// computes them, and compared with the row of sector references its case
// recorded (none: the criteria that need them have no data). Throws
// RegisterError (failure) as StoredCase::as_case() does.
cases::CaseFigures stored_figures(const StoredCase &stored);
cases::CaseFigures stored_figures(const CaseColumns &columns);

// The texts of case_figure_columns() for a case's figures: the burdens as
// the output tables write numbers (empty when not computed), the answers
// "да", "нет", "нет данных".
std::vector<std::string> figure_texts(const cases::CaseFigures &figures);

// A firm's history as a table, one row per stored case, oldest first:
// "Период", the firm details, the seven inputs and the 27 results under the
// batch program's headers, every other column the cases hold (in the order
// they first come), the case's figures (case_figure_columns(); a case that
// holds a column of such a name shows its own text), "Ревизия",
// "Сохранил", "Сохранено (UTC)", and "Критерий 2" and "Критерий 4" as they
// stood at that period (over it and the periods before it).
TextTable history_table(const std::vector<StoredCase> &history);

// The firms: "ИНН", "Наименование", "Периодов", "Последний период",
// "Критерий 2", "Критерий 4" and "Критериев": how many of the two are met,
// and of the criteria 1, 3, 5, 7 and 11 of its latest period
// (latest_period_criteria_met).
std::vector<std::string> firms_header();
std::vector<std::string> firm_row(const FirmSummary &firm);

// How many of the criteria 1, 3, 5, 7 and 11 the firm's latest period
// meets: a criterion that one of the period's cases (codes of reason) meets
// counts once.
int latest_period_criteria_met(const FirmSummary &firm);

// A table written as the register's tables are written: UTF-8 with a byte
// order mark, ";" between fields, CR LF. Into a file (written beside it and
// renamed into place on finish()), or standard output for an empty path.
class TableFile {
public:
    // Throws files::FileError.
    explicit TableFile(const std::string &path);

    void record(const std::vector<std::string> &fields);
    // Puts what was written in place. Throws files::FileError.
    void finish();

private:
    files::OutputFile file_;
    tables::CsvWriter csv_;
};

// Writes a whole table so; or, for a name that ends in ".xlsx", as an XLSX
// workbook of one sheet (written beside it and renamed into place, so only
// into a regular file) whose inputs, results, burdens and revisions are
// numbers. Throws files::FileError.
void write_table(const std::string &path, const TextTable &table);

// The three criteria over periods with the figures behind them: "Критерий",
// "Ответ", "Показатели".
TextTable criteria_table(const criteria::PeriodCriteria &criteria);

} // namespace case_register
