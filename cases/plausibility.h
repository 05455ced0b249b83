#pragma once

#include "calc/tax_computation.h"
#include "cases/firm_details.h"
#include "cases/sector_references.h"

#include <string>
#include <string_view>
#include <vector>

namespace cases {

struct Case;

// Figures a firm cannot have: the computation takes them as they are, and
// these remarks ask the inspector to look at them again. Each remark is a
// short Russian sentence ("Выручка меньше нуля."), in this order:
//   an input below zero: revenue, direct costs, staff, wage, property,
//     economic costs, advertising;
//   direct costs above 100 % of the revenue;
//   a period after the month of `today`, or before 1992 (the tax system the
//     rates come from);
//   sector references of a year more than one year away from the period's.
// A text that is no number, a period that is no "ММ.ГГГГ" and an empty or
// unreadable year make no remark: the windows and the computation speak of
// those themselves.
//
// The seven inputs are texts in the program's grammar, as the input window
// holds them (a table row's as RowComputer::texts_of gives them); the
// period as typed; the reference year as the row of references has it
// (empty without one).
std::vector<std::string> plausibility_remarks(const calc::InputTexts &inputs, std::string_view period,
    std::string_view reference_year, const Month &today);

// The remarks on a case, compared with its row of references.
std::vector<std::string> plausibility_remarks(
    const Case &kept, const CaseReference &reference, const Month &today);

// This month, by the computer's clock and time zone.
Month this_month();

} // namespace cases
