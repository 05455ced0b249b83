#include "tables/number_fields.h"

#include "calc/calc_errors.h"
#include "calc/number_text.h"

namespace tables {

namespace {

constexpr std::size_t not_grouped = std::string_view::npos;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t digits_from(std::string_view text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end]))
        ++end;
    return end - at;
}

// Where the digits before the decimal separator begin: after the leading
// spaces and the sign that the grammar allows.
std::size_t digits_begin(std::string_view field)
{
    std::size_t at = 0;
    while (at < field.size() && field[at] == ' ')
        ++at;
    if (at < field.size() && (field[at] == '+' || field[at] == '-'))
        ++at;
    return at;
}

// The end of the digits starting at `begin` when they are grouped by threes
// with at least one group separator (one to three digits, then groups of a
// separator and three digits); not_grouped otherwise. A separator that no
// digit follows ends the groups; one followed by other than three digits
// means the digits are not grouped.
std::size_t grouped_digits_end(std::string_view field, std::size_t begin)
{
    const std::size_t first = digits_from(field, begin);
    if (first == 0 || first > 3)
        return not_grouped;
    std::size_t end = begin + first;
    bool grouped = false;
    std::size_t length = 0;
    while (end < field.size() && is_digit_group_separator(field, end, length)) {
        const std::size_t digits = digits_from(field, end + length);
        if (digits == 0)
            break;
        if (digits != 3)
            return not_grouped;
        end += length + 3;
        grouped = true;
    }
    return grouped ? end : not_grouped;
}

bool starts_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

} // namespace

bool is_digit_group_separator(std::string_view text, std::size_t at, std::size_t &length)
{
    const std::string_view rest = text.substr(at);
    constexpr std::string_view no_break_space = "\u00A0";
    constexpr std::string_view narrow_no_break_space = "\u202F";
    if (rest.starts_with(' '))
        length = 1;
    else if (rest.starts_with(no_break_space))
        length = no_break_space.size();
    else if (rest.starts_with(narrow_no_break_space))
        length = narrow_no_break_space.size();
    else
        return false;
    return true;
}

std::optional<DecimalSeparator> decimal_separator_in(std::string_view field)
{
    const std::size_t at = field.find_last_of(".,");
    if (at == std::string_view::npos)
        return std::nullopt;
    return field[at] == ',' ? DecimalSeparator::Comma : DecimalSeparator::Point;
}

void to_number_grammar(std::string &text, DecimalSeparator separator)
{
    if (separator == DecimalSeparator::Point)
        return;
    for (char &c : text) {
        if (c == ',')
            c = '.';
        else if (c == '.')
            c = ',';
    }
}

namespace {

// The end of the grouped digits of a field; not_grouped when it has none.
// Most fields are not grouped: one to three digits and a separator begin
// the groups.
std::size_t digit_groups_end(std::string_view field, std::size_t begin)
{
    std::size_t first = begin;
    while (first < field.size() && is_digit(field[first]) && first - begin <= 3)
        ++first;
    const char next = first < field.size() ? field[first] : '\0';
    const bool may_be_grouped =
        first > begin && first - begin <= 3 && (next == ' ' || next == '\xC2' || next == '\xE2');
    return may_be_grouped ? grouped_digits_end(field, begin) : not_grouped;
}

} // namespace

bool is_grammar_text(std::string_view field, DecimalSeparator separator)
{
    if (digit_groups_end(field, digits_begin(field)) != not_grouped)
        return false;
    return separator == DecimalSeparator::Point || field.find_first_of(".,") == std::string_view::npos;
}

void append_grammar_text(std::string_view field, DecimalSeparator separator, std::string &grammar)
{
    const std::size_t begin = digits_begin(field);
    const std::size_t end = digit_groups_end(field, begin);
    const std::size_t start = grammar.size();
    if (end == not_grouped) {
        grammar.append(field);
    } else {
        grammar.append(field.substr(0, begin));
        std::size_t length = 0;
        for (std::size_t at = begin; at < end; ++at) {
            if (is_digit_group_separator(field, at, length))
                at += length - 1;
            else
                grammar += field[at];
        }
        grammar.append(field.substr(end));
    }
    if (separator == DecimalSeparator::Comma) {
        for (std::size_t at = start; at < grammar.size(); ++at) {
            if (grammar[at] == ',')
                grammar[at] = '.';
            else if (grammar[at] == '.')
                grammar[at] = ',';
        }
    }
}

void to_grammar_text(std::string_view field, DecimalSeparator separator, std::string &grammar)
{
    grammar.clear();
    append_grammar_text(field, separator, grammar);
}

std::size_t field_position(std::string_view field, std::size_t grammar_position, DecimalSeparator)
{
    // Only digit group separators are removed; trading the separators
    // keeps every character in its place.
    const std::size_t begin = digits_begin(field);
    const std::size_t end = grouped_digits_end(field, begin);
    std::size_t grammar_offset = 0;
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < field.size() && grammar_offset + 1 < grammar_position) {
        if (end != not_grouped && at >= begin && at < end && is_digit_group_separator(field, at, length)) {
            at += length;
            continue;
        }
        ++at;
        ++grammar_offset;
    }
    while (end != not_grouped && at >= begin && at < end && is_digit_group_separator(field, at, length))
        at += length;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (starts_character(field[i]))
            ++characters;
    return characters + 1
        + (grammar_offset + 1 < grammar_position ? grammar_position - grammar_offset - 1 : 0);
}

std::optional<double> number_field_value(std::string_view field, DecimalSeparator separator)
{
    if (is_grammar_text(field, separator))
        return calc::number_value(field);
    std::string text;
    to_grammar_text(field, separator, text);
    return calc::number_value(text);
}

std::string separator_hint(const DecimalDecision &decision)
{
    const bool comma = decision.separator == DecimalSeparator::Comma;
    std::string hint = comma ? "Десятичный разделитель — запятая" : "Десятичный разделитель — точка";
    if (decision.source == DecimalDecision::Source::Line)
        hint += ", как в строке " + std::to_string(decision.line);
    hint += comma ? ", а не точка" : ", а не запятая";
    const std::string other = comma ? "точку читает --decimal-point" : "запятую читает --decimal-comma";
    switch (decision.source) {
    case DecimalDecision::Source::Option:
        hint += comma ? " (задан параметром --decimal-comma; " : " (задан параметром --decimal-point; ";
        break;
    case DecimalDecision::Source::Default:
        hint += ": в числах первых строк таблицы не было ни точки, ни запятой (";
        break;
    case DecimalDecision::Source::Line:
    case DecimalDecision::Source::Undecided:
        hint += " (";
        break;
    }
    return hint + other + ")";
}

std::string document_field_text(std::string_view field, DecimalSeparator separator)
{
    std::string grammar;
    to_grammar_text(field, separator, grammar);
    return calc::first_invalid_position(grammar) ? std::string(field) : calc::document_number_text(grammar);
}

} // namespace tables
