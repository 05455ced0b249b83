#pragma once

#include <string_view>

namespace criteria {

// What a criterion comes to: met, not met, or not to be told from the data
// at hand (never a silent "not met").
enum class Answer { yes, no, no_data };

// "да", "нет", "нет данных".
std::string_view answer_text(Answer answer);
// As a table's cell writes it: "да", "нет", or empty for no data.
std::string_view answer_cell(Answer answer);

} // namespace criteria
