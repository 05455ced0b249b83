#pragma once

#include "calc/indicators.h"
#include "criteria/answer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The tax service's public criteria by which firms are chosen for an on-site
// audit ("общедоступные критерии самостоятельной оценки рисков", appendix 2
// to its order of 30.05.2007 № ММ-3-06/333@), as far as one period's figures
// tell them. Plain C++: the figures in, the answers out.
namespace criteria {

// One criterion for one firm: its number in the tax service's list, the
// firm's figure and the sector's (or the threshold) it is held against,
// and the answer.
struct Criterion {
    int number = 0;
    std::optional<double> firm;
    std::optional<double> sector;
    Answer answer = Answer::no_data;
};

// What one period of a firm gives the criteria.
struct FirmPeriod {
    const calc::ComputedResults *results = nullptr;
    calc::Indicators indicators;
    // The actual tax burden, when the paid taxes are given.
    std::optional<double> actual_burden;
    // The input w, when its text is a number text.
    std::optional<double> average_wage;
    // Whether the taxpayer is an entrepreneur (a 12-digit ИНН) or an
    // organisation (10 digits); nothing when the ИНН tells neither.
    std::optional<bool> entrepreneur;
};

// Whether a taxpayer number is an entrepreneur's (12 digits) or an
// organisation's (10 digits); nothing for any other text.
std::optional<bool> entrepreneur_of_inn(std::string_view inn);

// The criteria one period tells, in this order: 1, 3, 5, 7, 11.
//   1: the tax burden below the sector's: the actual burden where the paid
//      taxes are given, else the comparable burden; against the sector's.
//   3: VAT deductions at least 89 % of the VAT charged: pos 4 / pos 2 × 100.
//   5: the average monthly wage (input w) below the sector's in the region.
//   7: an entrepreneur's expenses at least 83 % of his income:
//      pos 21 / pos 6 × 100 ("нет" for an organisation).
//  11: the profitability of sold goods, pos 22 / pos 21 × 100 (the model's
//      financial result over its cost of sales), below the sector's by
//      10 % of the sector's magnitude or more.
inline constexpr std::array<int, 5> single_period_numbers{1, 3, 5, 7, 11};
using SinglePeriodCriteria = std::array<Criterion, single_period_numbers.size()>;
SinglePeriodCriteria single_period_criteria(const FirmPeriod &firm, const calc::SectorReference &sector);

// The thresholds of the criteria, in percent.
inline constexpr double vat_deductions_threshold = 89;
inline constexpr double entrepreneur_expenses_threshold = 83;
inline constexpr double profitability_gap = 10;

// The profitability of sold goods, pos 22 / pos 21 × 100, in extended
// precision from the results as computed; nothing without a complete
// computation or a cost of sales.
std::optional<double> sold_goods_profitability(const calc::ComputedResults &results);

// How many criteria are met.
template <typename Criteria> std::size_t met_count(const Criteria &criteria)
{
    std::size_t count = 0;
    for (const Criterion &criterion : criteria)
        count += criterion.answer == Answer::yes ? 1 : 0;
    return count;
}

// The names of the criteria in tables: "Критерий 1" …, and of their count.
std::string criterion_column(int number);
inline constexpr std::string_view met_count_column = "Критериев";

// What each criterion looks at, for documents: "Налоговая нагрузка ниже
// среднеотраслевой" ….
std::string_view criterion_title(int number);

} // namespace criteria
