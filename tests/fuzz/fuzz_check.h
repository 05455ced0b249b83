#pragma once

// A property every input of a fuzz target must have: when it does not, the
// target says which and aborts, and libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// The input, printable: other bytes as \xHH, cut after `limit` bytes.
inline std::string shown(std::string_view bytes, std::size_t limit = 200)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    if (bytes.size() > limit)
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

[[noreturn]] inline void fail(const char *property, std::string_view input, const std::string &detail = {})
{
    std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n  input: \"%s\"\n", property, shown(input).c_str());
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

inline void check(bool holds, const char *property, std::string_view input)
{
    if (!holds)
        fail(property, input);
}

} // namespace fuzz
