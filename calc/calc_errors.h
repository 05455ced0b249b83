#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace calc {

// Tells that an error belongs to no particular input or rate field.
inline constexpr std::size_t no_field = std::numeric_limits<std::size_t>::max();
// Tells that an error arose before any quantity was being computed.
inline constexpr std::size_t no_position = 0;

// A trapped floating-point event of the computation or of reading a number
// text. what() is the message the standard error box shows for it. The
// computation also tells where it stopped: position() is the position (1 to
// 27) of the quantity being computed, or field_index() the field (numbered as
// in InvalidNumberText) whose text is too large for a double; the bare reader
// leaves them no_position and no_field.
class ArithmeticError : public std::runtime_error {
public:
    enum class Kind { Overflow, DivisionByZero, InvalidOperation };

    explicit ArithmeticError(
        Kind kind, std::size_t position = no_position, std::size_t field_index = no_field);

    Kind kind() const noexcept { return kind_; }
    std::size_t position() const noexcept { return position_; }
    std::size_t field_index() const noexcept { return field_index_; }

    // "Floating point overflow", "Floating point division by zero",
    // "Invalid floating point operation".
    static const char *message(Kind kind) noexcept;

private:
    Kind kind_;
    std::size_t position_;
    std::size_t field_index_;
};

// A text that is not a valid number text. position() is the 1-based position,
// in characters, of the first character that cannot belong to a number (one
// past the end when the text stops too early). field() names the input or
// rate the text came from, and field_index() tells which it is (0 to 6 the
// inputs in input record order, 7 to 19 the rates ст.1 to ст.13), when the
// computation reports it; the bare reader leaves them empty and no_field.
class InvalidNumberText : public std::runtime_error {
public:
    static constexpr std::size_t no_field = calc::no_field;

    InvalidNumberText(const std::string &message, std::size_t position, std::string field = {},
        std::size_t field_index = no_field);

    std::size_t position() const noexcept { return position_; }
    const std::string &field() const noexcept { return field_; }
    std::size_t field_index() const noexcept { return field_index_; }

private:
    std::size_t position_;
    std::string field_;
    std::size_t field_index_;
};

} // namespace calc
