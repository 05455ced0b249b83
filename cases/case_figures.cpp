#include "cases/case_figures.h"

#include "calc/message_text.h"
#include "calc/number_text.h"
#include "tables/number_fields.h"

#include <exception>

namespace cases {

std::optional<double> paid_amount(std::string_view text)
{
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return std::nullopt;
    return tables::number_field_value(
        text, tables::decimal_separator_in(text).value_or(tables::DecimalSeparator::Point));
}

CaseFigures figures_of(const Case &kept, const tables::SectorReferenceTable &references)
{
    CaseFigures figures;
    try {
        calc::compute(kept.inputs, kept.rates, figures.results.sink());
    } catch (const calc::InvalidNumberText &refusal) {
        figures.refused = true;
        figures.stop_message = calc::error_box_text(refusal.what());
    } catch (const calc::ArithmeticError &stop) {
        figures.stop_message = calc::error_box_text(stop.what());
    }
    figures.indicators = calc::indicators_of(figures.results);
    figures.split = calc::revenue_split_of(figures.results);
    figures.reference = reference_of(kept, references);

    std::optional<double> average_wage;
    try {
        average_wage = calc::parse_number(kept.inputs[calc::average_wage_input]);
    } catch (const std::exception &) {
    }
    figures.flags =
        calc::flags_of(figures.indicators, figures.results, average_wage, figures.reference.figures);

    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax)
        figures.paid[tax] = paid_amount(kept.paid[tax]);
    figures.taxes = calc::compare_taxes(figures.results, figures.paid);
    figures.actual_burden = calc::actual_burden(figures.results, figures.paid);

    const criteria::FirmPeriod period{&figures.results, figures.indicators, figures.actual_burden,
        average_wage, criteria::entrepreneur_of_inn(kept.details.inn)};
    figures.criteria = criteria::single_period_criteria(period, figures.reference.figures);
    return figures;
}

} // namespace cases
