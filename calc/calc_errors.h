#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace calc {

// A trapped floating-point event of the computation or of reading a number
// text. what() is the message the standard error box shows for it.
class ArithmeticError : public std::runtime_error {
public:
    enum class Kind { Overflow, DivisionByZero, InvalidOperation };

    explicit ArithmeticError(Kind kind);

    Kind kind() const noexcept { return kind_; }

    // "Floating point overflow", "Floating point division by zero",
    // "Invalid floating point operation".
    static const char *message(Kind kind) noexcept;

private:
    Kind kind_;
};

// A text that is not a valid number text. position() is the 1-based position,
// in characters, of the first character that cannot belong to a number (one
// past the end when the text stops too early). field() names the input or
// rate the text came from, when the computation reports it; it is empty when
// the bare reader reports it.
class InvalidNumberText : public std::runtime_error {
public:
    InvalidNumberText(const std::string &message, std::size_t position, std::string field = {});

    std::size_t position() const noexcept { return position_; }
    const std::string &field() const noexcept { return field_; }

private:
    std::size_t position_;
    std::string field_;
};

} // namespace calc
