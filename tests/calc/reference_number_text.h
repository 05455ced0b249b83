#pragma once

#include <string>
#include <string_view>

// The number texts as calc/number_text.h reads and writes them, by the
// straightforward long-standing code: the judge of the faster code.
namespace reference {

// As calc::parse_number: the value, or InvalidNumberText, or ArithmeticError.
double parse_number(std::string_view text);

// As calc::format_number.
std::string format_number(double value);

} // namespace reference
