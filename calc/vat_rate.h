#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calc {

// ст.1 is applied to revenue with VAT in it (x1 = S × ст.1 / 100), so it is
// the share of such revenue that is VAT: rate / (100 + rate) × 100 for a VAT
// rate, 16.67 for 20 %, 18.03 for 22 %, 9.09 for 10 %.
//
// The share, with two decimals, that a statutory VAT rate (10, 18, 20 or
// 22 %) stands for, when ст.1's text holds exactly that rate; nothing for
// any other text. The computation never changes: this only says what was
// probably meant.
std::optional<std::string> vat_share_meant(std::string_view vat_rate_text);

// What ст.1 is, in one sentence for the rate table window and the report:
// the share in general, or, while ст.1 holds exactly a statutory rate, that
// it does and the share probably meant.
std::string vat_rate_note(std::string_view vat_rate_text);

} // namespace calc
