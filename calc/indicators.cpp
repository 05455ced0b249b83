#include "calc/indicators.h"

#include <algorithm>
#include <cmath>

namespace calc {

namespace {

using Extended = long double;

// Position k of the results, as an extended operand.
Extended at(const ComputedResults &results, std::size_t position)
{
    return results.values[position - 1];
}

} // namespace

ResultSink ComputedResults::sink()
{
    delivered = 0;
    return [this](std::size_t position, double value) {
        values[position - 1] = value;
        delivered = position;
    };
}

Indicators indicators_of(const ComputedResults &results)
{
    Indicators indicators;
    if (!results.complete())
        return indicators; // stopped
    const Extended revenue_without_vat = at(results, revenue_without_vat_position);
    if (revenue_without_vat == 0) {
        indicators.gap = IndicatorGap::no_revenue_without_vat;
        return indicators;
    }
    const Extended profit_tax_paid = std::max(at(results, 23), Extended{0});
    const Extended taxes = at(results, 5) + at(results, 7) + at(results, 8) + at(results, 14)
        + at(results, 15) + at(results, 18) + at(results, 20) + profit_tax_paid;
    const Extended contributions = at(results, 10) + at(results, 11) + at(results, 12) + at(results, 13);
    const double comparable = static_cast<double>(taxes / revenue_without_vat * 100);
    const double contributions_share = static_cast<double>(contributions / revenue_without_vat * 100);
    if (!std::isfinite(comparable) || !std::isfinite(contributions_share)) {
        indicators.gap = IndicatorGap::out_of_range;
        return indicators;
    }
    indicators.gap = IndicatorGap::none;
    indicators.comparable_burden = comparable;
    indicators.contributions_burden = contributions_share;
    return indicators;
}

std::optional<RevenueSplit> revenue_split_of(const ComputedResults &results)
{
    if (!results.complete())
        return std::nullopt;
    const Extended profit_tax_paid = std::max(at(results, 23), Extended{0});
    const Extended costs = at(results, 3) - at(results, 4) + at(results, 9) - at(results, 15)
        + at(results, 16) + at(results, 17) + at(results, 19);
    const Extended taxes = at(results, 7) + at(results, 8) + at(results, 14) + at(results, 15)
        + at(results, 18) + at(results, 20) + profit_tax_paid;
    const Extended contributions = at(results, 10) + at(results, 11) + at(results, 12) + at(results, 13);
    const Extended net_result = at(results, 22) - profit_tax_paid;
    const RevenueSplit split{static_cast<double>(costs), static_cast<double>(taxes),
        static_cast<double>(contributions), static_cast<double>(net_result)};
    for (const double part : {split.costs, split.taxes, split.contributions, split.net_result})
        if (!std::isfinite(part))
            return std::nullopt;
    return split;
}

double share_of_revenue(const ComputedResults &results, double part)
{
    return static_cast<double>(Extended{part} / at(results, revenue_without_vat_position) * 100);
}

Flags flags_of(const Indicators &indicators, const ComputedResults &results,
    std::optional<double> average_wage, const SectorReference &sector)
{
    Flags flags;
    if (indicators.available() && sector.tax_burden)
        flags.burden_below_sector = indicators.comparable_burden < *sector.tax_burden;
    if (average_wage && sector.monthly_wage)
        flags.wage_below_sector = *average_wage < *sector.monthly_wage;
    constexpr std::size_t financial_result = 22;
    if (results.delivered >= financial_result)
        flags.loss = results.values[financial_result - 1] < 0;
    return flags;
}

std::string_view flag_text(const std::optional<bool> &flag)
{
    if (!flag)
        return {};
    return *flag ? "да" : "нет";
}

std::string_view gap_text(IndicatorGap gap)
{
    switch (gap) {
    case IndicatorGap::none:
        return {};
    case IndicatorGap::stopped:
        return "Расчет не завершен, поэтому сопоставимые показатели не определены";
    case IndicatorGap::no_revenue_without_vat:
        return "Выручка без НДС равна нулю, поэтому доли от нее не определены";
    case IndicatorGap::out_of_range:
        return "Доли от выручки без НДС слишком велики для расчета";
    }
    return {};
}

} // namespace calc
