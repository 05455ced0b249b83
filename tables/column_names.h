#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tables {

// What a column of a table is read as: one of the seven inputs or one of
// the thirteen rates.
struct NamedColumn {
    enum class Kind { Input, Rate };

    Kind kind = Kind::Input;
    // Input record order (S, pz, n, w, K, y3, y4), or the rate's number - 1.
    std::size_t index = 0;

    bool operator==(const NamedColumn &) const = default;
};

// A header as columns are matched: without spaces (also no-break, thin and
// figure spaces, tabs and line breaks), letters in lower case, "ё" as "е".
std::string normalised_name(std::string_view header);

// The input or rate a header names, once normalised: an input by its
// symbol (S, pz, n, w, K, y3, y4) or by its caption in the input window; a
// rate by "ст.N", "ст N" or its caption in the rate table window.
std::optional<NamedColumn> named_column(std::string_view header);

// A header that names no input or rate but looks as if it meant one: the
// column it seems to mean, or (column empty) a rate that does not exist,
// such as "ст.14". It looks so when it is a name written with look-alike
// letters of the other alphabet (a Cyrillic "К", a Latin "ct.13"), names a
// rate number ("ст.0", "Налог (ст. 14)"), or is a name followed by more
// text ("Выручка, руб.", "S (тыс.)").
struct LookAlike {
    std::optional<NamedColumn> column;
};
std::optional<LookAlike> look_alike(std::string_view header);

// How messages name an input or a rate: «S» (Выручка), «ст.13» (Налог на
// прибыль (ст. 13)).
std::string column_title(const NamedColumn &column);

} // namespace tables
