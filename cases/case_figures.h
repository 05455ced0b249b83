#pragma once

#include "calc/indicators.h"
#include "calc/paid_taxes.h"
#include "cases/case_file.h"
#include "cases/sector_references.h"
#include "criteria/risk_criteria.h"

#include <array>
#include <optional>
#include <string>

namespace cases {

// What a case computes to: the results as the output window would show them
// for its texts, and the figures worked out from them.
struct CaseFigures {
    calc::ComputedResults results;
    // Why not all 27 results are there, as the error box says it: a text the
    // computation refuses (then no result is there) or the event that
    // stopped it. Empty when the computation is complete.
    std::string stop_message;
    bool refused = false;

    calc::Indicators indicators;
    // The row of sector references the case is compared with.
    CaseReference reference;
    // The flags against the sector's figures (empty without them) and the
    // loss (empty when position 22 was not computed).
    calc::Flags flags;
    std::optional<calc::RevenueSplit> split;

    // The paid taxes as numbers (missing where not typed, or not a number),
    // each beside the model's (when given and the computation is complete),
    // and the actual tax burden.
    calc::PaidTaxes paid;
    std::optional<std::array<calc::TaxComparison, calc::paid_tax_count>> taxes;
    std::optional<double> actual_burden;

    // The tax service's criteria 1, 3, 5, 7 and 11 for this period.
    criteria::SinglePeriodCriteria criteria;
};

// The case computed and compared with its row of the references.
CaseFigures figures_of(const Case &kept, const tables::SectorReferenceTable &references);

// A paid tax's text as a number: digit groups and a decimal comma or point
// as Russians type them; nothing for an empty text or one that is no number.
std::optional<double> paid_amount(std::string_view text);

} // namespace cases
