#pragma once

#include "criteria/answer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace criteria {

// The tax service's public risk criteria that look at a firm over several
// periods, worked out from the results of its monthly computations:
//   2 — losses in two or more calendar years;
//   3 — VAT deductions of 89 % or more of the VAT charged over twelve months;
//   4 — expenses growing faster than the revenue.
// Amounts are added up exactly, in kopecks, from the results' texts.

// The positions of the results (1 to 27) that the criteria read.
inline constexpr std::size_t vat_charged_position = 2; // x1
inline constexpr std::size_t vat_deductions_position = 4; // x2
inline constexpr std::size_t revenue_without_vat_position = 6; // y
inline constexpr std::size_t expenses_position = 21; // z
inline constexpr std::size_t financial_result_position = 22; // V

// The share of the VAT charged that criterion 3 looks for, in percent.
inline constexpr int deduction_share_threshold = 89;

// An amount of money in kopecks.
using Kopecks = std::int64_t;

// The largest amount one result may hold to be added up: 10^15 roubles, far
// beyond any firm; a result beyond it counts as a result that is not there.
inline constexpr Kopecks largest_amount = 100'000'000'000'000'000;

// The amount a result's text gives, as the output tables write it
// ("1000000.00", "-150.50", also with leading spaces as the output window
// pads it): a sign, digits, a point and at most two decimals. Nothing for an
// empty text, for any other text (scientific form, "NAN") and for an amount
// beyond largest_amount.
std::optional<Kopecks> kopecks_of(std::string_view text);

// An amount as the results are written: "-1234.50", "0.00".
std::string amount_text(Kopecks amount);

// One month of a firm: the month and the texts of the results the criteria
// read, as the output tables write them; a text is empty when the
// computation did not deliver that result.
struct MonthFigures {
    int year = 0;
    int month = 0; // 1 to 12
    std::string vat_charged;
    std::string vat_deductions;
    std::string revenue_without_vat;
    std::string expenses;
    std::string financial_result;
};

// Criterion 2: a calendar year's financial result is the sum of position 22
// over its months that have it; the criterion is met when two or more years
// end below zero. With fewer than two years that have a result it cannot be
// told.
struct LossYears {
    struct Year {
        int year = 0;
        // The months that have a financial result: fewer than 12 is an
        // incomplete year.
        int months = 0;
        Kopecks result = 0;
    };

    Answer answer = Answer::no_data;
    // Every year that has a financial result, oldest first.
    std::vector<Year> years;
    int loss_years = 0;
    // The figures behind the answer, in words.
    std::string figures;
};

// Criterion 3: over the twelve months that end with the firm's latest month,
// the VAT deductions (position 4) as a share of the VAT charged (position 2);
// met at deduction_share_threshold percent or more. Months of the twelve
// that lack either figure are left out, and the figures say how many were
// counted. Without any month, or when the VAT charged is not above zero, it
// cannot be told.
struct DeductionShare {
    Answer answer = Answer::no_data;
    // The twelve months looked at: the first and the latest.
    int first_year = 0;
    int first_month = 0;
    int last_year = 0;
    int last_month = 0;
    int months = 0;
    Kopecks deductions = 0;
    Kopecks charged = 0;
    // deductions / charged × 100 to two decimals ("89.00"); empty when the
    // VAT charged is not above zero.
    std::string share;
    std::string figures;
};

// Criterion 4: the firm's latest calendar year against the year before, over
// the same months: the months that have both the expenses (position 21) and
// the revenue without VAT (position 6) in both years. The growth of each is
// this year's sum over last year's; the criterion is met when the expenses
// grow faster than the revenue. Without the year before, without a month
// in common, or when last year's expenses or revenue are not above zero (no
// growth rate then), it cannot be told.
struct ExpenseGrowth {
    Answer answer = Answer::no_data;
    // The years compared; 0 when there is none.
    int year = 0;
    int previous_year = 0;
    // The months compared (1 to 12), in order.
    std::vector<int> months;
    Kopecks expenses = 0;
    Kopecks previous_expenses = 0;
    Kopecks revenue = 0;
    Kopecks previous_revenue = 0;
    // Each growth as this year's sum over last year's × 100, to two decimals
    // ("120.00"); empty when last year's sum is not above zero.
    std::string expense_growth;
    std::string revenue_growth;
    std::string figures;
};

struct PeriodCriteria {
    LossYears losses;
    DeductionShare deductions;
    ExpenseGrowth growth;
};

// The criteria over a firm's months, given in any order. Several entries of
// one month (the firm's subdivisions, each with its own code of reason) are
// added up as that month's figures.
LossYears loss_years(const std::vector<MonthFigures> &months);
DeductionShare deduction_share(const std::vector<MonthFigures> &months);
ExpenseGrowth expense_growth(const std::vector<MonthFigures> &months);
PeriodCriteria period_criteria(const std::vector<MonthFigures> &months);

} // namespace criteria
