#pragma once

#include "calc/indicators.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace calc {

// The taxes a firm actually paid for a period, from its declarations, beside
// the taxes the model says it should pay: VAT, profit tax, property tax,
// personal income tax, insurance contributions and the other taxes.
inline constexpr std::size_t paid_tax_count = 6;
inline constexpr std::size_t paid_contributions = 4;

// The columns of tables and case files that hold them.
inline constexpr std::array<std::string_view, paid_tax_count> paid_tax_columns{
    "Уплачено НДС",
    "Уплачено налог на прибыль",
    "Уплачено налог на имущество",
    "Уплачено НДФЛ",
    "Уплачено страховые взносы",
    "Уплачено прочие налоги",
};

// The taxes' names in documents.
inline constexpr std::array<std::string_view, paid_tax_count> paid_tax_names{
    "НДС",
    "Налог на прибыль",
    "Налог на имущество",
    "НДФЛ",
    "Страховые взносы",
    "Прочие налоги",
};

// The amounts paid, each missing where it is not known. The paid taxes are
// given when any amount is; a missing one then counts as 0 (nothing of that
// tax was paid).
using PaidTaxes = std::array<std::optional<double>, paid_tax_count>;
bool paid_taxes_given(const PaidTaxes &paid);

// The model's figure of each tax, from a complete computation, in the order
// of paid_tax_columns, each worked out left to right in extended precision
// from the results as computed and rounded to a double:
//   VAT:           pos 5 (VAT payable)
//   profit tax:    max(pos 23, 0) (a loss pays none)
//   property tax:  pos 18
//   income tax:    pos 15
//   contributions: pos 10 + pos 11 + pos 12 + pos 13
//   other taxes:   pos 7 + pos 8 + pos 14 + pos 20
std::optional<std::array<double, paid_tax_count>> model_taxes(const ComputedResults &results);

// One tax, the model's beside the paid.
struct TaxComparison {
    double model = 0;
    double paid = 0;
    // paid - model.
    double difference = 0;
    // Paid below the model's figure by more than 10 % of it.
    bool paid_less = false;
};

// Each tax compared, where the computation is complete and the paid taxes
// are given; nothing otherwise.
std::optional<std::array<TaxComparison, paid_tax_count>> compare_taxes(
    const ComputedResults &results, const PaidTaxes &paid);

// The actual tax burden, %: the paid taxes but the insurance contributions,
// over the revenue without VAT (pos 6) × 100, the definition of the
// comparable burden with paid figures in place of computed ones. Nothing
// without paid taxes, a complete computation or revenue without VAT, or
// when it is too large for a double.
std::optional<double> actual_burden(const ComputedResults &results, const PaidTaxes &paid);

inline constexpr std::string_view actual_burden_name = "Фактическая налоговая нагрузка, %";
inline constexpr std::string_view paid_less_text = "уплачено меньше расчетного";

} // namespace calc
