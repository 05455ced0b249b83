#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tables {

// Number fields of the user's tables: the inputs and rates as a spreadsheet
// program saves them. They are read in the program's one grammar of number
// texts once two things are undone that only tables do: the decimal comma,
// and digit groups.

// How number texts are written in the user's tables.
enum class DecimalSeparator { Point, Comma };

// How a table's decimal separator came to be what it is.
struct DecimalDecision {
    enum class Source {
        // Nothing has decided it yet: the point is read for now, and the
        // fields read so far hold no separator at all.
        Undecided,
        // --decimal-point or --decimal-comma.
        Option,
        // The first number field holding a "." or a ",", in `line`.
        Line,
        // No number field of the table's first rows held one: the point.
        Default,
    };

    DecimalSeparator separator = DecimalSeparator::Point;
    Source source = Source::Undecided;
    std::size_t line = 0;

    bool final() const { return source != Source::Undecided; }
    static DecimalDecision given(DecimalSeparator separator) { return {separator, Source::Option, 0}; }
};

// The characters that may stand between groups of three digits in a table:
// the space, the no-break space and the narrow no-break space.
bool is_digit_group_separator(std::string_view text, std::size_t at, std::size_t &length);

// The decimal separator a number field shows: its last "." or ",";
// nothing when it has neither.
std::optional<DecimalSeparator> decimal_separator_in(std::string_view field);

// A number text from the user's table in the program's grammar: with the
// decimal comma, "," and "." trade places, so that "12,5" reads as 12.5 and a
// "." is refused as "," is without it. Applied twice it gives the text back.
void to_number_grammar(std::string &text, DecimalSeparator separator);

// A number field as the program's grammar reads it, into `grammar`: digit
// groups removed where the digits before the decimal separator are grouped
// by threes ("1 000 000,5", also after leading spaces and a sign), then the
// separators traded as to_number_grammar does. A field grouped otherwise is
// left as it is, so that it is refused at its first misplaced character.
void to_grammar_text(std::string_view field, DecimalSeparator separator, std::string &grammar);

// A number field as documents write numbers (calc::document_number_text of
// its grammar text: "8084617,91" and "8 084 617.91" both read
// "8 084 617,91"); a field that is no number comes back as it stands.
std::string document_field_text(std::string_view field, DecimalSeparator separator);
// The same, appended to `grammar`.
void append_grammar_text(std::string_view field, DecimalSeparator separator, std::string &grammar);
// Whether to_grammar_text() gives the field as it stands: no digit groups
// to remove, and no separators to trade.
bool is_grammar_text(std::string_view field, DecimalSeparator separator);

// The position, in characters counted from 1, in the user's field of the
// character at `grammar_position` (counted from 1, as the number reader
// reports it; one past the end stays one past the end) of its grammar text.
std::size_t field_position(std::string_view field, std::size_t grammar_position, DecimalSeparator separator);

// The value of a number field; nothing when it is not a number text (or is
// too large for a double).
std::optional<double> number_field_value(std::string_view field, DecimalSeparator separator);

// The end of a refusal whose offending character is a decimal separator
// that the table does not read: which separator it reads, why, and the
// option that reads the other one.
std::string separator_hint(const DecimalDecision &decision);

} // namespace tables
