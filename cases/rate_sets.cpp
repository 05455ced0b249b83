#include "cases/rate_sets.h"

#include "cases/one_row_table.h"
#include "cases/settings_folder.h"
#include "files/file_error.h"
#include "files/quoted.h"

#include <algorithm>
#include <stdexcept>

namespace cases {

namespace {

RateSet design_set()
{
    RateSet set{std::string(design_rate_set_name), {}, true};
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        set.rates[r] = std::string(calc::rate_design_texts[r]);
    return set;
}

// The rates in force for 2025 (the tax code's articles are cited in README):
// VAT 20 % taken from revenue with VAT (20/120), the insurance contributions
// 22 + 5.1 + 2.9 = 30 %, personal income tax 13 %, property tax at the
// highest regional rate 2.2 %, profit tax 25 %; the taxes abolished since
// (road users', housing fund, employment fund, education levy, advertising)
// at 0; depreciation is the firm's own, 10 %.
RateSet set_2025()
{
    return RateSet{std::string(rates_2025_name),
        {"16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2.2", "0", "25"}, true};
}

std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t rate_set_names(const tables::Record &header)
{
    return static_cast<std::size_t>(std::count(header.fields.begin(), header.fields.end(), rate_set_column));
}

} // namespace

const std::vector<RateSet> &built_in_rate_sets()
{
    static const std::vector<RateSet> sets{design_set(), set_2025()};
    return sets;
}

std::string default_rate_sets_file()
{
    return settings_folder() + "/rate-sets.csv";
}

std::optional<std::string> rate_set_name_fault(std::string_view name)
{
    if (name.find_first_not_of(' ') == std::string_view::npos)
        return "у набора ставок должно быть имя";
    if (name.find_first_of("\r\n") != std::string_view::npos)
        return "имя набора ставок пишется в одну строку";
    if (characters(name) > 100)
        return "имя набора ставок длиннее 100 символов";
    for (const RateSet &set : built_in_rate_sets())
        if (set.name == name)
            return "набор " + files::quoted(name)
                + " встроен в программу: его нельзя изменить, сохраните ставки под другим именем";
    return std::nullopt;
}

RateSets::RateSets()
    : sets_(built_in_rate_sets())
{
}

RateSets::RateSets(const std::string &path)
    : file_(path)
    , sets_(built_in_rate_sets())
{
    std::optional<files::InputFile> file = open_settings_file(path);
    if (!file)
        return;
    const SmallTable table = read_small_table(*file, rate_set_names, "строки набора ставок");
    const auto name_at = table.column(rate_set_column);
    if (!name_at)
        throw files::FileError(
            path, table.header_line, "в заголовке нет столбца " + files::quoted(rate_set_column));
    std::vector<std::optional<std::size_t>> rate_at(calc::rate_count);
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        rate_at[r] = table.column(calc::rate_captions[r]);
        if (!rate_at[r])
            throw files::FileError(
                path, table.header_line, "в заголовке нет столбца " + files::quoted(calc::rate_captions[r]));
    }
    std::vector<RateSet> own;
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        RateSet set;
        set.name = table.rows[row][*name_at];
        if (const auto fault = rate_set_name_fault(set.name))
            throw files::FileError(path, table.row_lines[row], *fault);
        if (std::any_of(
                own.begin(), own.end(), [&set](const RateSet &other) { return other.name == set.name; }))
            throw files::FileError(
                path, table.row_lines[row], "набор " + files::quoted(set.name) + " записан дважды");
        for (std::size_t r = 0; r < calc::rate_count; ++r)
            set.rates[r] = table.rows[row][*rate_at[r]];
        own.push_back(std::move(set));
    }
    sets_.insert(sets_.end(), own.begin(), own.end());
}

const RateSet *RateSets::find(std::string_view name) const
{
    const auto found =
        std::find_if(sets_.begin(), sets_.end(), [name](const RateSet &set) { return set.name == name; });
    return found == sets_.end() ? nullptr : &*found;
}

std::string RateSets::names() const
{
    std::string names;
    for (const RateSet &set : sets_)
        names += (names.empty() ? "" : ", ") + files::quoted(set.name);
    return names;
}

void RateSets::save(const std::string &name, const calc::RateTexts &rates)
{
    if (const auto fault = rate_set_name_fault(name))
        throw std::invalid_argument(*fault);
    std::vector<RateSet> sets = sets_;
    const auto found =
        std::find_if(sets.begin(), sets.end(), [&name](const RateSet &set) { return set.name == name; });
    if (found != sets.end())
        found->rates = rates;
    else
        sets.push_back(RateSet{name, rates, false});
    write(sets);
    sets_ = std::move(sets);
}

bool RateSets::remove(const std::string &name)
{
    std::vector<RateSet> sets = sets_;
    const auto found = std::find_if(
        sets.begin(), sets.end(), [&name](const RateSet &set) { return set.name == name && !set.built_in; });
    if (found == sets.end())
        return false;
    sets.erase(found);
    write(sets);
    sets_ = std::move(sets);
    return true;
}

void RateSets::write(const std::vector<RateSet> &sets) const
{
    if (file_.empty())
        throw files::FileError("наборы ставок", "программе не указан файл, где их хранить");
    std::vector<std::string> header{std::string(rate_set_column)};
    for (const std::string_view caption : calc::rate_captions)
        header.emplace_back(caption);
    std::vector<std::vector<std::string>> rows;
    for (const RateSet &set : sets) {
        if (set.built_in)
            continue;
        std::vector<std::string> row{set.name};
        row.insert(row.end(), set.rates.begin(), set.rates.end());
        rows.push_back(std::move(row));
    }
    write_small_table(file_, header, rows);
}

} // namespace cases
