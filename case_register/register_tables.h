#pragma once

#include "case_register/case_register.h"
#include "criteria/period_criteria.h"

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

// A firm's history as a table, one row per stored case, oldest first:
// "Период", the firm details, the seven inputs and the 27 results under the
// batch program's headers, every other column the cases hold (in the order
// they first come), "Ревизия", "Сохранил", "Сохранено (UTC)", and
// "Критерий 2" and "Критерий 4" as they stood at that period (over it and
// the periods before it).
TextTable history_table(const std::vector<StoredCase> &history);

// The firms: "ИНН", "Наименование", "Периодов", "Последний период",
// "Критерий 2", "Критерий 4" and "Критериев" (how many of the two are met).
std::vector<std::string> firms_header();
std::vector<std::string> firm_row(const FirmSummary &firm);

// The three criteria over periods with the figures behind them: "Критерий",
// "Ответ", "Показатели".
TextTable criteria_table(const criteria::PeriodCriteria &criteria);

} // namespace case_register
