// Fuzz target of the number-text reader and writer (calc/number_text.h).
//
// For every input text:
//  - the reader accepts exactly the texts of the grammar (checked by an
//    independent automaton), and refuses the others at the same position;
//  - the refusal's message is whole (a NUL does not cut it) and shows no
//    invisible character: the quoted text holds none, and, its escapes
//    undone, is the text itself (for texts without a backslash, which the
//    quote leaves as it is);
//  - a value it reads is the text's value as the C library reads it, within
//    the reader's rounding, and it overflows exactly for values beyond the
//    double range (or digits beyond the extended range);
//  - the value, written and read again, stays within the writer's rounding:
//    half a hundredth in fixed-point form, half a unit of the second digit in
//    scientific form.
// An input of 0xFF followed by eight bytes also gives those bytes, as a
// double, to the writer: the computation writes any finite double.
//
// Every text is also read, and every value written (any input's first eight
// bytes too, as a double, NaN and infinities among them), by the code as it
// was before it read bits and gathered digits in a 64-bit whole number
// (tests/calc/reference_number_text.cpp): the value or the error, and the
// bytes written, padded and bare, are the same.

#include "fuzz_check.h"
#include "number_grammar.h"
#include "reference_number_text.h"

#include "calc/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using number_grammar::Outcome;

std::string number(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text)
{
    for (const char c : text)
        if (!is_digit(c))
            return false;
    return !text.empty();
}

// At least 10 characters: spaces only as padding up to 10, an optional "-",
// digits, ".", two digits.
bool is_fixed_point_form(std::string_view text)
{
    if (text.size() < 10)
        return false;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos || (start > 0 && text.size() != 10))
        return false;
    std::string_view rest = text.substr(start);
    if (rest.front() == '-')
        rest.remove_prefix(1);
    const std::size_t point = rest.find('.');
    return point != std::string_view::npos && point + 3 == rest.size() && all_digits(rest.substr(0, point))
        && all_digits(rest.substr(point + 1));
}

// Exactly " d.dE+dddd" or "-d.dE-dddd", the first digit not 0.
bool is_scientific_form(std::string_view text)
{
    return text.size() == 10 && (text[0] == ' ' || text[0] == '-') && is_digit(text[1]) && text[1] != '0'
        && text[2] == '.' && is_digit(text[3]) && text[4] == 'E' && (text[5] == '+' || text[5] == '-')
        && all_digits(text.substr(6));
}

bool written_negative(std::string_view written)
{
    return written[written.find_first_not_of(' ')] == '-';
}

// The value's texts, padded and bare, are the reference's.
void check_written_as_before(double value, std::string_view input)
{
    const std::string expected = reference::format_number(value);
    char text[calc::longest_number_text];
    const std::string_view padded(text, static_cast<std::size_t>(calc::write_number(text, value) - text));
    if (padded != expected)
        fuzz::fail("a value is written as before", input,
            number(value) + " was written \"" + std::string(padded) + "\", before \"" + expected + "\"");
    const std::string_view bare(
        text, static_cast<std::size_t>(calc::write_number(text, value, calc::Padding::None) - text));
    if (bare != std::string_view(expected).substr(expected.find_first_not_of(' ')))
        fuzz::fail("a value is written bare as before", input,
            number(value) + " was written \"" + std::string(bare) + "\", before \"" + expected + "\"");
}

// What reading a text gave: the value's bits, or the error's kind, message
// and position.
std::string told(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return "value " + std::to_string(bits) + " (" + number(value) + ")";
}

std::string told(const calc::InvalidNumberText &error)
{
    return "invalid at " + std::to_string(error.position()) + ": " + error.what();
}

std::string told(const calc::ArithmeticError &error)
{
    return "arithmetic error " + std::to_string(static_cast<int>(error.kind())) + ": " + error.what();
}

// The program read the text as `read` tells; the reference reads it alike.
void check_read_as_before(std::string_view text, const std::string &read)
{
    std::string expected;
    try {
        expected = told(reference::parse_number(text));
    } catch (const calc::InvalidNumberText &error) {
        expected = told(error);
    } catch (const calc::ArithmeticError &error) {
        expected = told(error);
    }
    if (read != expected)
        fuzz::fail("a text is read as before", text,
            "read " + fuzz::shown(read) + ", before " + fuzz::shown(expected));
}

void check_written(double value, std::string_view input)
{
    check_written_as_before(value, input);
    const std::string written = calc::format_number(value);
    const bool scientific = std::fabs(value) >= 0x1p120;
    if (!(scientific ? is_scientific_form(written) : is_fixed_point_form(written)))
        fuzz::fail("the writer's form", input, "wrote \"" + written + "\" for " + number(value));
    fuzz::check(written_negative(written) == std::signbit(value), "the written sign is the value's", input);
    fuzz::check(!number_grammar::first_invalid(written), "a written text is a number text", input);

    double again = 0;
    try {
        again = calc::parse_number(written);
    } catch (const calc::ArithmeticError &) {
        // Two digits can round the largest doubles up past the double range.
        const auto reference = number_grammar::reference_of(written);
        if (!scientific || reference.outcome == Outcome::fits)
            fuzz::fail("a written text reads again", input, "\"" + written + "\" overflows");
        return;
    }
    const long double difference = std::fabs(static_cast<long double>(again) - value);
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const long double allowed =
        scientific ? 0.051L * magnitude : 0.005L * (1 + 0x1p-50L) + magnitude * 0x1p-51L;
    if (difference > allowed)
        fuzz::fail("written and read again, a value stays within the writer's rounding", input,
            number(value) + " was written \"" + written + "\", read again as " + number(again));
}

void append_utf8(std::string &text, std::uint32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The quote with its escapes (\uXXXX, \UXXXXXXXX, \xHH) undone.
std::string unescaped(std::string_view quote)
{
    std::string text;
    for (std::size_t i = 0; i < quote.size();) {
        const std::size_t digits = quote[i] != '\\' || i + 1 == quote.size() ? 0
            : quote[i + 1] == 'u'                                            ? 4
            : quote[i + 1] == 'U'                                            ? 8
            : quote[i + 1] == 'x'                                            ? 2
                                                                             : 0;
        if (digits == 0 || i + 2 + digits > quote.size()) {
            text += quote[i++];
            continue;
        }
        const std::uint32_t value =
            static_cast<std::uint32_t>(std::stoul(std::string(quote.substr(i + 2, digits)), nullptr, 16));
        if (digits == 2)
            text += static_cast<char>(value);
        else
            append_utf8(text, value);
        i += 2 + digits;
    }
    return text;
}

// Characters that cannot be seen, or that break the message: controls, the
// soft hyphen, zero-width and direction marks, line and paragraph
// separators, embeddings and overrides, invisible operators and isolates,
// the byte order mark.
bool invisible(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// Whether the text is well-formed UTF-8 with no invisible character.
bool all_visible(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1
            : lead >= 0xF0                     ? 4
            : lead >= 0xE0                     ? 3
            : lead >= 0xC2                     ? 2
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        std::uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = c << 6 | (next & 0x3Fu);
        }
        if (invisible(c))
            return false;
        i += length;
    }
    return true;
}

// Checks the refusal of an invalid text, and tells it.
std::string check_invalid(std::string_view text, std::size_t expected_position)
{
    try {
        calc::parse_number(text);
    } catch (const calc::InvalidNumberText &error) {
        fuzz::check(
            error.position() == expected_position, "the refusal names the first invalid position", text);
        const std::string_view message = error.what();
        const std::string_view prefix = "Неверное число \"";
        const std::string suffix = "\": ошибка в символе " + std::to_string(expected_position);
        if (!message.starts_with(prefix) || !message.ends_with(suffix))
            fuzz::fail("the refusal's message is whole", text, "message: " + fuzz::shown(message));
        const std::string_view quote =
            message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
        if (!all_visible(quote))
            fuzz::fail("the quoted text shows no invisible character", text, "quote: " + fuzz::shown(quote));
        if (text.find('\\') == std::string_view::npos && unescaped(quote) != text)
            fuzz::fail("the quote, escapes undone, is the text", text, "quote: " + fuzz::shown(quote));
        return told(error);
    }
    fuzz::fail("a text outside the grammar is refused", text);
}

// Checks the reading of a valid text, and tells it.
std::string check_valid(std::string_view text)
{
    const auto reference = number_grammar::reference_of(text);
    double value = 0;
    try {
        value = calc::parse_number(text);
    } catch (const calc::ArithmeticError &error) {
        fuzz::check(error.kind() == calc::ArithmeticError::Kind::Overflow
                && std::string_view(error.what()) == "Floating point overflow",
            "reading overflows with \"Floating point overflow\"", text);
        if (reference.outcome == Outcome::fits)
            fuzz::fail("only a value beyond the double range overflows", text,
                "the C library reads " + number(reference.value));
        return told(error);
    } catch (const calc::InvalidNumberText &) {
        fuzz::fail("a text of the grammar is accepted", text);
    }
    if (reference.outcome == Outcome::overflows)
        fuzz::fail("a value beyond the double range overflows", text, "read as " + number(value));
    fuzz::check(std::isfinite(value), "a value read is finite", text);
    if (reference.outcome == Outcome::fits && !number_grammar::close_to_reference(value, reference.value))
        fuzz::fail("the value read is the text's value", text,
            "read " + number(value) + ", the C library reads " + number(reference.value));
    check_written(value, text);
    return told(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const auto expected_position = number_grammar::first_invalid(text);
    if (calc::first_invalid_position(text) != expected_position)
        fuzz::fail("the reader tells valid from invalid texts as the grammar does", text,
            "grammar: " + (expected_position ? std::to_string(*expected_position) : std::string("valid")));
    check_read_as_before(
        text, expected_position ? check_invalid(text, *expected_position) : check_valid(text));
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        check_written_as_before(value, text);
    }

    if (size == 9 && data[0] == 0xFF) {
        double value = 0;
        std::memcpy(&value, data + 1, sizeof value);
        if (std::isfinite(value))
            check_written(value, text);
    }
    return 0;
}
