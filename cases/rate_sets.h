#pragma once

#include "calc/tax_computation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cases {

// A rate set: the thirteen rate texts under a name (typically a year), as
// the rate table window holds them.
struct RateSet {
    std::string name;
    calc::RateTexts rates;
    // Built into the program: neither changed nor removed.
    bool built_in = false;

    bool operator==(const RateSet &) const = default;
};

// The two sets built into the program: "Исходные ставки" (the rates the rate
// table window starts with) and "2025" (the rates the tax code sets for
// 2025; README says where each comes from).
inline constexpr std::string_view design_rate_set_name = "Исходные ставки";
inline constexpr std::string_view rates_2025_name = "2025";
const std::vector<RateSet> &built_in_rate_sets();

// How the rates in force are named when they are no set's: the rate table
// window's own texts.
inline constexpr std::string_view window_rates_name = "ставки окна";

// The columns of the rate sets' file and of a case file.
inline constexpr std::string_view rate_set_column = "Набор ставок";

// Where the inspector's own sets are kept: "rate-sets.csv" in the settings
// folder, a table that a spreadsheet opens (a header of "Набор ставок" and
// ст.1 … ст.13, a row per set).
std::string default_rate_sets_file();

// The built-in sets and the inspector's own, in that order; the own ones as
// they stand in their file.
class RateSets {
public:
    // Only the built-in sets.
    RateSets();
    // The built-in sets and those kept in the file (none when it is missing).
    // Throws files::FileError naming the file when it cannot be read or is
    // no table of rate sets; the sets are then the built-in ones alone.
    explicit RateSets(const std::string &path);

    const std::vector<RateSet> &all() const { return sets_; }
    const std::string &file() const { return file_; }
    const RateSet *find(std::string_view name) const;
    // The names of every set, for a message: «Исходные ставки», «2025», ….
    std::string names() const;

    // Keeps the rates under the name, replacing a set of the inspector's of
    // that name, in the file (written beside it and renamed into place).
    // A built-in name, an empty name or one beyond 100 characters is refused
    // (std::invalid_argument with the message for the user); a failed write
    // throws files::FileError and changes nothing.
    void save(const std::string &name, const calc::RateTexts &rates);
    // Removes a set of the inspector's; a built-in or unknown name changes
    // nothing and returns false.
    bool remove(const std::string &name);

private:
    void write(const std::vector<RateSet> &sets) const;

    std::string file_;
    std::vector<RateSet> sets_;
};

// Whether a name can be a set's: not empty, no line breaks, at most 100
// characters; the message for the user when it cannot, else nothing.
std::optional<std::string> rate_set_name_fault(std::string_view name);

} // namespace cases
