#include "calc/paid_taxes.h"

#include <algorithm>
#include <cmath>

namespace calc {

namespace {

using Extended = long double;

Extended at(const ComputedResults &results, std::size_t position)
{
    return results.values[position - 1];
}

Extended paid_at(const PaidTaxes &paid, std::size_t tax)
{
    return paid[tax].value_or(0);
}

} // namespace

bool paid_taxes_given(const PaidTaxes &paid)
{
    return std::any_of(
        paid.begin(), paid.end(), [](const std::optional<double> &amount) { return amount.has_value(); });
}

std::optional<std::array<double, paid_tax_count>> model_taxes(const ComputedResults &results)
{
    if (!results.complete())
        return std::nullopt;
    const Extended figures[paid_tax_count] = {
        at(results, 5),
        std::max(at(results, 23), Extended{0}),
        at(results, 18),
        at(results, 15),
        at(results, 10) + at(results, 11) + at(results, 12) + at(results, 13),
        at(results, 7) + at(results, 8) + at(results, 14) + at(results, 20),
    };
    std::array<double, paid_tax_count> taxes{};
    for (std::size_t tax = 0; tax < paid_tax_count; ++tax) {
        taxes[tax] = static_cast<double>(figures[tax]);
        if (!std::isfinite(taxes[tax]))
            return std::nullopt;
    }
    return taxes;
}

std::optional<std::array<TaxComparison, paid_tax_count>> compare_taxes(
    const ComputedResults &results, const PaidTaxes &paid)
{
    const auto model = model_taxes(results);
    if (!model || !paid_taxes_given(paid))
        return std::nullopt;
    std::array<TaxComparison, paid_tax_count> compared{};
    for (std::size_t tax = 0; tax < paid_tax_count; ++tax) {
        const Extended model_figure = (*model)[tax];
        const Extended paid_figure = paid_at(paid, tax);
        compared[tax].model = (*model)[tax];
        compared[tax].paid = static_cast<double>(paid_figure);
        compared[tax].difference = static_cast<double>(paid_figure - model_figure);
        compared[tax].paid_less = model_figure - paid_figure > model_figure / 10;
    }
    return compared;
}

std::optional<double> actual_burden(const ComputedResults &results, const PaidTaxes &paid)
{
    if (!results.complete() || !paid_taxes_given(paid))
        return std::nullopt;
    const Extended revenue_without_vat = at(results, revenue_without_vat_position);
    if (revenue_without_vat == 0)
        return std::nullopt;
    Extended taxes = 0;
    for (std::size_t tax = 0; tax < paid_tax_count; ++tax)
        if (tax != paid_contributions)
            taxes += paid_at(paid, tax);
    const double burden = static_cast<double>(taxes / revenue_without_vat * 100);
    if (!std::isfinite(burden))
        return std::nullopt;
    return burden;
}

} // namespace calc
