#pragma once

#include "calc/tax_computation.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace calc {

// The tax burden as the tax service compares firms, and its flags: figures
// worked out from the 27 results of one computation, beside them. They never
// change the results.
//
// The comparable tax burden counts the taxes a firm pays, personal income
// tax included, over its revenue without VAT:
//   (pos 5 + pos 7 + pos 8 + pos 14 + pos 15 + pos 18 + pos 20 + max(pos 23, 0)) / pos 6 × 100
// (VAT payable, the road-users and housing-fund taxes, the levy for
// educational institutions, income tax, property and advertising tax, and
// profit tax, which a loss does not pay). The insurance contributions are a
// burden of their own:
//   (pos 10 + pos 11 + pos 12 + pos 13) / pos 6 × 100.
// Each is evaluated left to right in extended precision from the results as
// computed (the stored doubles, not their texts), dividing first and then
// multiplying by 100 as the tax burden of position 26 does, and rounded to
// a double.

// Where figures beside the results find their operands: the position of
// the revenue without VAT among the results, and the input w, the average
// wage, in the input record.
inline constexpr std::size_t revenue_without_vat_position = 6;
inline constexpr std::size_t average_wage_input = 3;
static_assert(input_symbols[average_wage_input] == "w");

// The results of one computation as delivered: position k at index k - 1.
// Positions at and after a stop are not delivered.
struct ComputedResults {
    std::array<double, result_count> values{};
    std::size_t delivered = 0;

    // The sink for compute(): stores each quantity at its position.
    ResultSink sink();
    bool complete() const { return delivered == result_count; }
};

// Why a computation has no indicators.
enum class IndicatorGap {
    none,
    // The computation stopped or was refused: its results are not all there.
    stopped,
    // Revenue without VAT (position 6) is 0: no share of it can be worked out.
    no_revenue_without_vat,
    // A share too large for a double.
    out_of_range,
};

// The indicators of one computation, or why there are none.
struct Indicators {
    IndicatorGap gap = IndicatorGap::stopped;
    double comparable_burden = 0; // %
    double contributions_burden = 0; // %

    bool available() const { return gap == IndicatorGap::none; }
};

Indicators indicators_of(const ComputedResults &results);

// Where the revenue without VAT (position 6) goes, in four parts that add up
// to it:
//   costs:         pos 3 - pos 4 + pos 9 - pos 15 + pos 16 + pos 17 + pos 19
//                  (direct costs without input VAT, the wage fund less the
//                  income tax withheld from it, depreciation, overhead,
//                  advertising);
//   taxes:         pos 7 + pos 8 + pos 14 + pos 15 + pos 18 + pos 20 + max(pos 23, 0)
//                  (the taxes to the budget but VAT, a loss paying no profit tax);
//   contributions: pos 10 + pos 11 + pos 12 + pos 13;
//   net result:    pos 22 - max(pos 23, 0)
//                  (the net profit, or the loss, as a loss pays no profit tax).
// Each is evaluated left to right in extended precision from the results as
// computed and rounded to a double.
struct RevenueSplit {
    double costs = 0;
    double taxes = 0;
    double contributions = 0;
    double net_result = 0;
};

// The split of a complete computation; nothing when the computation stopped
// or a part is not finite.
std::optional<RevenueSplit> revenue_split_of(const ComputedResults &results);

// A part's share of the revenue without VAT in percent: part / pos 6 × 100
// in extended precision, rounded to a double (infinite or NaN where pos 6
// is 0).
double share_of_revenue(const ComputedResults &results, double part);

// The sector's reference figures a firm is compared with, as the tax
// service (the tax burden and the profitability by kind of activity) and the
// statistics service (the average monthly wage by kind of activity and
// region) publish them each year; each may be missing.
struct SectorReference {
    std::optional<double> tax_burden; // %
    std::optional<double> profitability; // of sold goods, %
    std::optional<double> assets_profitability; // %
    std::optional<double> monthly_wage; // roubles, in the firm's region
};

// The flags an inspector looks at; a flag that cannot be told is empty.
struct Flags {
    // The comparable tax burden lies below the sector's (empty without
    // indicators or the sector's burden).
    std::optional<bool> burden_below_sector;
    // The average wage (the input w) lies below the sector's (empty without
    // it).
    std::optional<bool> wage_below_sector;
    // The financial result (position 22) is below 0 (empty when position 22
    // was not computed).
    std::optional<bool> loss;

    bool any() const
    {
        return burden_below_sector.value_or(false) || wage_below_sector.value_or(false)
            || loss.value_or(false);
    }
};

// `average_wage` is the value of the input w, empty when its text is not a
// number text.
Flags flags_of(const Indicators &indicators, const ComputedResults &results,
    std::optional<double> average_wage, const SectorReference &sector);

// The names of the figures in tables and documents.
inline constexpr std::string_view comparable_burden_name = "Сопоставимая налоговая нагрузка, %";
inline constexpr std::string_view contributions_burden_name = "Нагрузка по страховым взносам, %";
inline constexpr std::string_view burden_flag_name = "Нагрузка ниже среднеотраслевой";
inline constexpr std::string_view wage_flag_name = "Зарплата ниже среднеотраслевой";
inline constexpr std::string_view loss_flag_name = "Убыток";

// How a flag is written: "да", "нет", or empty when it cannot be told.
std::string_view flag_text(const std::optional<bool> &flag);

// Why there are no indicators, in words (empty for IndicatorGap::none).
std::string_view gap_text(IndicatorGap gap);

} // namespace calc
