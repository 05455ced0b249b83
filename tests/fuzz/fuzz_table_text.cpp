// Fuzz target of the text of tables as spreadsheet programs save them
// (tables/text_encoding.h, tables/number_fields.h, tables/column_names.h).
//
// The input is a table's bytes. For every input:
//  - decoded all at once and two bytes per read through a tiny buffer, with the
//    encoding decided or given, it gives the same text, encoding, deciding
//    line, or the same error;
//  - a text decoded from Windows-1251 encodes back to the input's bytes, a
//    text read as UTF-8 is the input's bytes;
//  - read as UTF-8, the input is refused exactly when a model of its own
//    finds it not well formed: each character decoded by its bit pattern and
//    encoded again the one canonical way must give back its bytes, and be no
//    surrogate and no code point beyond U+10FFFF;
//  - each line of a UTF-8 input, as a number field: its grammar text is the
//    field with only digit group separators taken out (and the separators
//    traded), taken out only where the windows' grammar refuses the field,
//    and the character the number reader stops at is the one field_position
//    names in the field;
//  - each line as a header: normalising twice changes nothing, a name and
//    its normalised form name the same column, and a name is no look-alike.

#include "fuzz_check.h"

#include "calc/number_text.h"
#include "files/byte_streams.h"
#include "tables/column_names.h"
#include "tables/csv.h"
#include "tables/number_fields.h"
#include "tables/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The model of well-formed UTF-8: decode by the bit patterns alone, then
// encode the code point the shortest way and compare with the bytes.
std::string canonical(char32_t code_point)
{
    std::string bytes;
    if (code_point < 0x80) {
        bytes += static_cast<char>(code_point);
        return bytes;
    }
    const int length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    const unsigned char marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    bytes += static_cast<char>(marks[length] | (code_point >> (6 * (length - 1))));
    for (int k = length - 2; k >= 0; --k)
        bytes += static_cast<char>(0x80 | ((code_point >> (6 * k)) & 0x3F));
    return bytes;
}

bool well_formed(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        int length = 0;
        for (int ones = 0; ones < 5 && (lead & (0x80 >> ones)) != 0; ++ones)
            length = ones + 1;
        if (length == 0)
            length = 1;
        else if (length == 1 || length > 4)
            return false;
        if (bytes.size() - at < static_cast<std::size_t>(length))
            return false;
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 2)
                return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF
            || canonical(code_point) != bytes.substr(at, static_cast<std::size_t>(length)))
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

struct Decoding {
    std::string text;
    std::string error;
    std::optional<tables::Encoding> encoding;
    std::size_t deciding_line = 0;

    bool operator==(const Decoding &) const = default;
};

Decoding decode(std::string_view bytes, std::optional<tables::Encoding> given, std::size_t chunk,
    std::size_t buffer_size, std::size_t read_size)
{
    files::MemorySource raw("t.csv", std::string(bytes), chunk);
    tables::DecodingSource source(raw, given, buffer_size);
    Decoding result;
    std::vector<char> buffer(read_size);
    try {
        while (const std::size_t count = source.read(buffer.data(), buffer.size()))
            result.text.append(buffer.data(), count);
    } catch (const files::FileError &error) {
        result.error = error.what();
        result.text.clear();
    }
    result.encoding = source.encoding();
    result.deciding_line = source.deciding_line();
    return result;
}

// Whether `shorter` is `field` with only whole digit group separators taken
// out.
bool only_separators_removed(std::string_view field, std::string_view shorter)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < field.size()) {
        if (j < shorter.size() && field[i] == shorter[j]) {
            ++i;
            ++j;
            continue;
        }
        std::size_t length = 0;
        if (!tables::is_digit_group_separator(field, i, length))
            return false;
        i += length;
    }
    return j == shorter.size();
}

std::string_view character_at(std::string_view text, std::size_t position)
{
    std::size_t at = 0;
    for (std::size_t seen = 1; at < text.size(); ++seen) {
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        if (seen == position)
            return text.substr(at, end - at);
        at = end;
    }
    return {};
}

void check_number_field(std::string_view field, std::string_view input)
{
    for (const tables::DecimalSeparator separator :
        {tables::DecimalSeparator::Point, tables::DecimalSeparator::Comma}) {
        std::string grammar;
        tables::to_grammar_text(field, separator, grammar);
        std::string traded_back = grammar;
        tables::to_number_grammar(traded_back, separator);
        fuzz::check(only_separators_removed(field, traded_back),
            "a grammar text is its field without some digit group separators", input);
        if (traded_back.size() != field.size())
            fuzz::check(calc::first_invalid_position(field).has_value(),
                "digit groups are taken out only where the windows refuse them", input);
        const std::optional<std::size_t> stop = calc::first_invalid_position(grammar);
        if (!stop || *stop > grammar.size())
            continue;
        const std::size_t position = tables::field_position(field, *stop, separator);
        const std::string_view found = character_at(field, position);
        fuzz::check(!found.empty() && found[0] == traded_back[*stop - 1],
            "the position in the field is that of the character the reader stopped at", input);
    }
}

void check_header(std::string_view header, std::string_view input)
{
    const std::string normalised = tables::normalised_name(header);
    fuzz::check(
        tables::normalised_name(normalised) == normalised, "normalising twice changes nothing", input);
    const auto named = tables::named_column(header);
    fuzz::check(
        named == tables::named_column(normalised), "a name and its normalised form name alike", input);
    if (named)
        fuzz::check(!tables::look_alike(header).has_value(), "a name is no look-alike", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    for (const std::optional<tables::Encoding> given : {std::optional<tables::Encoding>(),
             std::optional(tables::Encoding::Utf8), std::optional(tables::Encoding::Cp1251)}) {
        const Decoding whole = decode(input, given, size + 1, 4096, 4096);
        const Decoding bytewise = decode(input, given, 2, 4, 1);
        fuzz::check(whole == bytewise, "the same decoding however the bytes arrive", input);
        if (!whole.error.empty())
            continue;
        if (whole.encoding == tables::Encoding::Cp1251) {
            files::MemorySink sink;
            tables::EncodingSink encoded(sink, tables::Encoding::Cp1251);
            for (std::size_t at = 0; at < whole.text.size(); at += 5)
                encoded.write(whole.text.data() + at, std::min<std::size_t>(5, whole.text.size() - at));
            encoded.finish();
            fuzz::check(sink.bytes == input, "Windows-1251 decoded encodes back to the same bytes", input);
        } else {
            fuzz::check(whole.text == input, "text read as UTF-8 is the bytes read", input);
        }
    }

    // A first line holding a byte no text holds is no table, in any encoding.
    const std::string_view first_line = input.substr(0, input.find_first_of("\r\n"));
    const bool text = std::none_of(first_line.begin(), first_line.end(), tables::is_no_text_byte);
    const Decoding utf8 = decode(input, tables::Encoding::Utf8, size + 1, 4096, 4096);
    fuzz::check(utf8.error.empty() == (well_formed(input) && text),
        "read as UTF-8 exactly when it is well formed text", input);
    if (!utf8.error.empty())
        return 0;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        const std::size_t end = std::min(input.find('\n', begin), input.size());
        const std::string_view line = input.substr(begin, end - begin);
        check_number_field(line, input);
        check_header(line, input);
        begin = end + 1;
    }
    return 0;
}
