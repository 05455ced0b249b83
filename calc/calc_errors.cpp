#include "calc/calc_errors.h"

#include <utility>

namespace calc {

ArithmeticError::ArithmeticError(Kind kind, std::size_t position, std::size_t field_index)
    : std::runtime_error(message(kind))
    , kind_(kind)
    , position_(position)
    , field_index_(field_index)
{
}

const char *ArithmeticError::message(Kind kind) noexcept
{
    switch (kind) {
    case Kind::Overflow:
        return "Floating point overflow";
    case Kind::DivisionByZero:
        return "Floating point division by zero";
    case Kind::InvalidOperation:
        return "Invalid floating point operation";
    }
    return "Invalid floating point operation";
}

InvalidNumberText::InvalidNumberText(
    const std::string &message, std::size_t position, std::string field, std::size_t field_index)
    : std::runtime_error(message)
    , position_(position)
    , field_(std::move(field))
    , field_index_(field_index)
{
}

} // namespace calc
