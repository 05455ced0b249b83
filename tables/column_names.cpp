#include "tables/column_names.h"

#include "calc/tax_computation.h"
#include "calc/utf8.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tables {

namespace {

// The code point at text[at] and its length in bytes; a byte that starts no
// well-formed sequence stands for itself (as a code point above U+10FFFF,
// which matches nothing).
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t &length)
{
    const calc::utf8::Sequence sequence = calc::utf8::decode(text.substr(at));
    if (sequence.status != calc::utf8::Status::valid) {
        length = 1;
        return 0x110000 + static_cast<unsigned char>(text[at]);
    }
    length = sequence.length;
    return sequence.code_point;
}

bool is_space(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U'\u00A0':
    case U'\u2007':
    case U'\u2009':
    case U'\u202F':
        return true;
    default:
        return false;
    }
}

bool is_letter_or_digit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
        || (c >= U'\u0400' && c <= U'\u04FF');
}

char32_t lower_case(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + (U'a' - U'A');
    if (c == U'Ё' || c == U'ё')
        return U'е';
    if (c >= U'А' && c <= U'Я')
        return c + (U'а' - U'А');
    if (c >= U'\u0400' && c <= U'\u040F')
        return c + 0x50;
    return c;
}

// The normalised name, and for each of its code points where it ends in
// the header.
struct Normalised {
    std::string name;
    std::vector<std::size_t> ends; // byte offset in the header after each code point of name
};

Normalised normalised_with_places(std::string_view header)
{
    Normalised result;
    std::size_t length = 0;
    for (std::size_t at = 0; at < header.size(); at += length) {
        const char32_t c = code_point_at(header, at, length);
        if (is_space(c))
            continue;
        if (c >= 0x110000)
            result.name += header[at];
        else
            calc::utf8::append(result.name, lower_case(c));
        result.ends.push_back(at + length);
    }
    return result;
}

// Letters of one alphabet that look like letters of the other, both in
// lower case, made Latin.
std::string look_alike_folded(std::string_view name)
{
    std::string folded;
    std::size_t length = 0;
    for (std::size_t at = 0; at < name.size(); at += length) {
        char32_t c = code_point_at(name, at, length);
        switch (c) {
        case U'а':
            c = U'a';
            break;
        case U'в':
            c = U'b';
            break;
        case U'е':
            c = U'e';
            break;
        case U'к':
            c = U'k';
            break;
        case U'м':
            c = U'm';
            break;
        case U'н':
            c = U'h';
            break;
        case U'о':
            c = U'o';
            break;
        case U'п':
            c = U'n';
            break;
        case U'р':
            c = U'p';
            break;
        case U'с':
            c = U'c';
            break;
        case U'т':
            c = U't';
            break;
        case U'у':
            c = U'y';
            break;
        case U'х':
            c = U'x';
            break;
        case U'ш':
            c = U'w';
            break;
        case U'ѕ':
            c = U's';
            break;
        default:
            break;
        }
        if (c >= 0x110000)
            folded += name[at];
        else
            calc::utf8::append(folded, c);
    }
    return folded;
}

struct KnownName {
    std::string name; // normalised
    std::string folded; // and with look-alike letters made Latin
    NamedColumn column;
};

// Every name of every input and rate, normalised. Besides the windows'
// captions, the names documents give them (the captions spelt out and
// spelt right), as a user types them.
const std::vector<KnownName> &known_names()
{
    static const std::vector<KnownName> names = [] {
        std::vector<KnownName> all;
        const auto add = [&all](std::string_view name, NamedColumn column) {
            const std::string normalised = normalised_name(name);
            all.push_back({normalised, look_alike_folded(normalised), column});
        };
        for (std::size_t i = 0; i < calc::input_count; ++i) {
            const NamedColumn column{NamedColumn::Kind::Input, i};
            add(calc::input_symbols[i], column);
            add(calc::input_captions[i], column);
            if (calc::input_names[i] != calc::input_captions[i])
                add(calc::input_names[i], column);
        }
        for (std::size_t r = 0; r < calc::rate_count; ++r) {
            const NamedColumn column{NamedColumn::Kind::Rate, r};
            add(calc::rate_captions[r], column);
            add("ст" + std::to_string(r + 1), column);
            add(calc::rate_table_captions[r], column);
            if (calc::rate_names[r] != calc::rate_table_captions[r])
                add(calc::rate_names[r], column);
        }
        return all;
    }();
    return names;
}

const std::unordered_map<std::string, NamedColumn> &names_index()
{
    static const std::unordered_map<std::string, NamedColumn> index = [] {
        std::unordered_map<std::string, NamedColumn> map;
        for (const KnownName &known : known_names())
            map.emplace(known.name, known.column);
        return map;
    }();
    return index;
}

// "ct" and a number, as a folded name or inside one as "(ct.N)": the
// number's digits, or empty.
std::string rate_number_in(std::string_view folded)
{
    const auto number_after = [folded](std::size_t at) {
        if (at < folded.size() && folded[at] == '.')
            ++at;
        std::size_t end = at;
        while (end < folded.size() && folded[end] >= '0' && folded[end] <= '9')
            ++end;
        return std::make_pair(std::string(folded.substr(at, end - at)), end);
    };
    if (folded.starts_with("ct")) {
        const auto [digits, end] = number_after(2);
        if (!digits.empty() && end == folded.size())
            return digits;
    }
    for (std::size_t at = folded.find("(ct"); at != std::string_view::npos; at = folded.find("(ct", at + 1)) {
        const auto [digits, end] = number_after(at + 3);
        if (!digits.empty() && end < folded.size() && folded[end] == ')')
            return digits;
    }
    return {};
}

} // namespace

std::string normalised_name(std::string_view header)
{
    return normalised_with_places(header).name;
}

std::optional<NamedColumn> named_column(std::string_view header)
{
    const auto &index = names_index();
    const auto found = index.find(normalised_name(header));
    if (found == index.end())
        return std::nullopt;
    return found->second;
}

std::optional<LookAlike> look_alike(std::string_view header)
{
    const Normalised normalised = normalised_with_places(header);
    if (normalised.name.empty() || names_index().contains(normalised.name))
        return std::nullopt;

    const std::string folded = look_alike_folded(normalised.name);
    for (const KnownName &known : known_names())
        if (known.folded == folded)
            return LookAlike{known.column};

    const std::string number = rate_number_in(folded);
    if (!number.empty()) {
        const unsigned long value = number.size() <= 3 ? std::stoul(number) : 0;
        if (value >= 1 && value <= calc::rate_count)
            return LookAlike{NamedColumn{NamedColumn::Kind::Rate, value - 1}};
        return LookAlike{};
    }

    // A name, then something that is neither a letter nor a digit.
    for (const KnownName &known : known_names()) {
        if (!normalised.name.starts_with(known.name))
            continue;
        std::size_t code_points = 0;
        std::size_t length = 0;
        for (std::size_t at = 0; at < known.name.size(); at += length) {
            code_point_at(known.name, at, length);
            ++code_points;
        }
        const std::size_t after = normalised.ends[code_points - 1];
        if (!is_letter_or_digit(code_point_at(header, after, length)))
            return LookAlike{known.column};
    }
    return std::nullopt;
}

std::string column_title(const NamedColumn &column)
{
    if (column.kind == NamedColumn::Kind::Input)
        return "«" + std::string(calc::input_symbols[column.index]) + "» ("
            + std::string(calc::input_names[column.index]) + ")";
    return "«" + std::string(calc::rate_captions[column.index]) + "» ("
        + std::string(calc::rate_names[column.index]) + ")";
}

} // namespace tables
