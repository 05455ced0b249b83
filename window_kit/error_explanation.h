#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// The error box's second line: under the message in English, a line in
// Russian that says what happened and what to do. Plain C++.
namespace kit {

// Where an error arose, as far as its thrower tells: the input or rate
// field whose text it concerns (0 to 6 the inputs in input record order, 7
// to 19 the rates ст.1 to ст.13), or the position (1 to 27) of the quantity
// being computed when the computation stopped.
struct ErrorPlace {
    std::optional<std::size_t> field_index;
    std::optional<std::size_t> position;
};

// The second line for a message of the program's own (the message as
// thrown, without the "." the box may add): the arithmetic, I/O, splash
// picture and printing messages. It names the field or the result where
// `place` tells one. Empty for any other message, such as the refusals of
// the computation, which are in Russian already.
std::string error_explanation(std::string_view message, const ErrorPlace &place = {});

// Where an error says it arose; the computation's errors tell it.
ErrorPlace error_place(const std::exception &error);

} // namespace kit
