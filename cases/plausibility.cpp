#include "cases/plausibility.h"

#include "calc/number_text.h"
#include "cases/case_file.h"

#include <array>
#include <ctime>
#include <exception>
#include <optional>

namespace cases {

namespace {

// The first year of the tax system whose taxes the rates are.
constexpr int first_year = 1992;

// How each input below zero is named, in input record order.
constexpr std::array<std::string_view, calc::input_count> below_zero{
    "Выручка меньше нуля.",
    "Доля прямых затрат меньше нуля.",
    "Численность сотрудников меньше нуля.",
    "Средняя зарплата меньше нуля.",
    "Стоимость имущества меньше нуля.",
    "Хозяйственные расходы меньше нуля.",
    "Расходы на рекламу меньше нуля.",
};

constexpr std::size_t direct_costs_input = 1;
static_assert(calc::input_symbols[direct_costs_input] == "pz");

std::optional<double> value_of(const std::string &text)
{
    if (calc::first_invalid_position(text))
        return std::nullopt;
    try {
        return calc::parse_number(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A year of four digits.
std::optional<int> year_of(std::string_view text)
{
    if (text.size() != 4)
        return std::nullopt;
    int year = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        year = year * 10 + (c - '0');
    }
    return year;
}

std::string month_text(const Month &month)
{
    return (month.month < 10 ? "0" : "") + std::to_string(month.month) + "." + std::to_string(month.year);
}

} // namespace

std::vector<std::string> plausibility_remarks(const calc::InputTexts &inputs, std::string_view period,
    std::string_view reference_year, const Month &today)
{
    std::vector<std::string> remarks;
    for (std::size_t i = 0; i < calc::input_count; ++i) {
        const std::optional<double> value = value_of(inputs[i]);
        if (value && *value < 0)
            remarks.emplace_back(below_zero[i]);
    }
    if (const std::optional<double> direct = value_of(inputs[direct_costs_input]); direct && *direct > 100)
        remarks.emplace_back("Прямые затраты больше 100 % выручки.");

    const std::optional<Month> month = month_of(period);
    if (month) {
        if (month->year > today.year || (month->year == today.year && month->month > today.month))
            remarks.push_back(
                "Период " + month_text(*month) + " позже текущего месяца (" + month_text(today) + ").");
        else if (month->year < first_year)
            remarks.push_back(
                "Период " + month_text(*month) + " раньше " + std::to_string(first_year) + " года.");
    }
    const std::optional<int> year = year_of(reference_year);
    if (month && year && (*year > month->year + 1 || *year < month->year - 1))
        remarks.push_back("Показатели отрасли за " + std::to_string(*year) + " год, а период — "
            + std::to_string(month->year) + " год: разница больше года.");
    return remarks;
}

std::vector<std::string> plausibility_remarks(
    const Case &kept, const CaseReference &reference, const Month &today)
{
    return plausibility_remarks(
        kept.inputs, kept.details.period, reference.row ? std::string_view(reference.row->year) : "", today);
}

Month this_month()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return Month{local.tm_mon + 1, local.tm_year + 1900};
}

} // namespace cases
