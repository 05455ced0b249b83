#pragma once

#include "calc/indicators.h"
#include "cases/case_file.h"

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
    // The sector's averages, when the case's references give them.
    std::optional<calc::SectorAverages> sector;
    // The flags against the sector's averages (empty without them) and the
    // loss (empty when position 22 was not computed).
    calc::Flags flags;
    std::optional<calc::RevenueSplit> split;
};

CaseFigures figures_of(const Case &kept);

} // namespace cases
