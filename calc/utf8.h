#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as the program reads it everywhere: well-formed sequences only, as
// Unicode defines them (no overlong forms, no surrogates, nothing beyond
// U+10FFFF). The one decoder of the program; tables, case files, column
// names, messages and the code page read through it.
namespace calc::utf8 {

enum class Status {
    valid,
    // The bytes can start no sequence here: a stray continuation byte, a
    // lead byte that no sequence has, an overlong form, a surrogate, a code
    // point beyond U+10FFFF, or a continuation missing.
    invalid,
    // The text ends inside a sequence that is well formed so far.
    incomplete,
};

struct Sequence {
    Status status = Status::invalid;
    // Valid: the sequence's bytes. Invalid: 1, the byte at fault or the lead
    // of the broken sequence. Incomplete: the bytes there are.
    std::size_t length = 1;
    // Valid: the character.
    char32_t code_point = 0;
};

// The sequence at the start of `text` (which must not be empty).
Sequence decode(std::string_view text);

// Whether the whole text is well-formed UTF-8. ASCII goes eight bytes at a
// time.
bool is_valid(std::string_view text);

// Appends a character's bytes.
void append(std::string &text, char32_t code_point);

} // namespace calc::utf8
