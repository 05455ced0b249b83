#include "criteria/risk_criteria.h"

#include <cmath>

namespace criteria {

namespace {

using Extended = long double;

Extended at(const calc::ComputedResults &results, std::size_t position)
{
    return results.values[position - 1];
}

// part / whole × 100 in extended precision, as the indicators divide;
// nothing for a whole of 0 or a share too large for a double.
std::optional<double> share(Extended part, Extended whole)
{
    if (whole == 0)
        return std::nullopt;
    const double value = static_cast<double>(part / whole * 100);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

Criterion burden_criterion(const FirmPeriod &firm, const calc::SectorReference &sector)
{
    Criterion criterion{1, std::nullopt, sector.tax_burden, Answer::no_data};
    if (firm.actual_burden)
        criterion.firm = firm.actual_burden;
    else if (firm.indicators.available())
        criterion.firm = firm.indicators.comparable_burden;
    if (criterion.firm && criterion.sector)
        criterion.answer = *criterion.firm < *criterion.sector ? Answer::yes : Answer::no;
    return criterion;
}

Criterion vat_deductions_criterion(const FirmPeriod &firm)
{
    Criterion criterion{3, std::nullopt, vat_deductions_threshold, Answer::no_data};
    if (firm.results->complete())
        criterion.firm = share(at(*firm.results, 4), at(*firm.results, 2));
    if (criterion.firm)
        criterion.answer = *criterion.firm >= vat_deductions_threshold ? Answer::yes : Answer::no;
    return criterion;
}

Criterion wage_criterion(const FirmPeriod &firm, const calc::SectorReference &sector)
{
    Criterion criterion{5, firm.average_wage, sector.monthly_wage, Answer::no_data};
    if (criterion.firm && criterion.sector)
        criterion.answer = *criterion.firm < *criterion.sector ? Answer::yes : Answer::no;
    return criterion;
}

Criterion expenses_criterion(const FirmPeriod &firm)
{
    Criterion criterion{7, std::nullopt, entrepreneur_expenses_threshold, Answer::no_data};
    if (firm.results->complete())
        criterion.firm = share(at(*firm.results, 21), at(*firm.results, calc::revenue_without_vat_position));
    if (!firm.entrepreneur)
        return criterion;
    if (!*firm.entrepreneur)
        criterion.answer = Answer::no;
    else if (criterion.firm)
        criterion.answer = *criterion.firm >= entrepreneur_expenses_threshold ? Answer::yes : Answer::no;
    return criterion;
}

Criterion profitability_criterion(const FirmPeriod &firm, const calc::SectorReference &sector)
{
    Criterion criterion{11, sold_goods_profitability(*firm.results), sector.profitability, Answer::no_data};
    if (criterion.firm && criterion.sector) {
        const Extended gap = Extended{*criterion.sector} - Extended{*criterion.firm};
        criterion.answer = gap >= std::fabs(Extended{*criterion.sector}) * profitability_gap / 100
            ? Answer::yes
            : Answer::no;
    }
    return criterion;
}

} // namespace

std::optional<bool> entrepreneur_of_inn(std::string_view inn)
{
    if ((inn.size() != 10 && inn.size() != 12)
        || inn.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return inn.size() == 12;
}

std::optional<double> sold_goods_profitability(const calc::ComputedResults &results)
{
    if (!results.complete())
        return std::nullopt;
    return share(at(results, 22), at(results, 21));
}

SinglePeriodCriteria single_period_criteria(const FirmPeriod &firm, const calc::SectorReference &sector)
{
    return {burden_criterion(firm, sector), vat_deductions_criterion(firm), wage_criterion(firm, sector),
        expenses_criterion(firm), profitability_criterion(firm, sector)};
}

std::string criterion_column(int number)
{
    return "Критерий " + std::to_string(number);
}

std::string_view criterion_title(int number)
{
    switch (number) {
    case 1:
        return "Налоговая нагрузка ниже среднеотраслевой";
    case 2:
        return "Убытки в течение двух и более календарных лет";
    case 3:
        return "Налоговые вычеты по НДС — не менее 89 % начисленного НДС";
    case 4:
        return "Расходы растут быстрее доходов";
    case 5:
        return "Среднемесячная зарплата ниже среднеотраслевой в регионе";
    case 7:
        return "Расходы предпринимателя — не менее 83 % его доходов";
    case 11:
        return "Рентабельность проданных товаров ниже среднеотраслевой на 10 % и более";
    }
    return {};
}

} // namespace criteria
