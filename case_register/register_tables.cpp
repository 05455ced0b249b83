#include "case_register/register_tables.h"

#include "calc/tax_computation.h"
#include "tables/table.h"

#include <algorithm>
#include <set>
#include <string_view>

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
    std::vector<std::string> others;
    for (const StoredCase &stored : history)
        for (const std::string &name : stored.columns.header)
            if (placed.insert(name).second)
                others.push_back(name);

    TextTable table;
    table.header.emplace_back(cases::period_column);
    table.header.insert(table.header.end(), leading.begin(), leading.end());
    table.header.insert(table.header.end(), others.begin(), others.end());
    table.header.insert(table.header.end(), register_columns().begin(), register_columns().end());

    const std::vector<criteria::PeriodCriteria> criteria = criteria_by_period(history);
    for (std::size_t k = 0; k < history.size(); ++k) {
        const StoredCase &stored = history[k];
        std::vector<std::string> row{stored.period.text()};
        for (const std::string &name : leading)
            row.push_back(stored.columns.text(name));
        for (const std::string &name : others)
            row.push_back(stored.columns.text(name));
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
        std::string(criteria::answer_text(firm.criteria.growth.answer)), std::to_string(firm.criteria_met())};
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
