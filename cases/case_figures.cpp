#include "cases/case_figures.h"

#include "calc/message_text.h"
#include "calc/number_text.h"

#include <exception>

namespace cases {

CaseFigures figures_of(const Case &kept)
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
    if (kept.sector)
        figures.sector = averages_of(*kept.sector);

    std::optional<double> average_wage;
    try {
        average_wage = calc::parse_number(kept.inputs[calc::average_wage_input]);
    } catch (const std::exception &) {
    }
    figures.flags = calc::flags_of(
        figures.indicators, figures.results, average_wage, figures.sector.value_or(calc::SectorAverages{}));
    if (!figures.sector) {
        figures.flags.burden_below_sector.reset();
        figures.flags.wage_below_sector.reset();
    }
    return figures;
}

} // namespace cases
