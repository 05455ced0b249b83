#include "cases/firm_details.h"

#include "calc/number_text.h"
#include "files/quoted.h"
#include "tables/sector_references.h"

#include <array>
#include <cstddef>
#include <vector>

namespace cases {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_capital_latin(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The number of characters of a UTF-8 text (bytes that do not continue a
// character).
std::size_t characters_in(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The 1-based character position of the first character that is no digit.
std::optional<std::size_t> first_non_digit(std::string_view text)
{
    std::size_t position = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++position;
        if (!is_digit(c))
            return position;
    }
    return std::nullopt;
}

// "10-я", "11-я и 12-я".
std::string places_of(const std::vector<std::size_t> &places)
{
    std::string words;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0)
            words += " и ";
        words += std::to_string(places[i]) + "-я";
    }
    return words;
}

std::string digits_of(const std::vector<int> &digits)
{
    std::string words;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0)
            words += " и ";
        words += std::to_string(digits[i]);
    }
    return words;
}

constexpr std::array<std::string_view, 12> month_names{
    "январь",
    "февраль",
    "март",
    "апрель",
    "май",
    "июнь",
    "июль",
    "август",
    "сентябрь",
    "октябрь",
    "ноябрь",
    "декабрь",
};

constexpr std::string_view period_form = "ММ.ГГГГ, например 03.2024";

} // namespace

DetailsError::DetailsError(DetailField field, const std::string &message)
    : std::runtime_error(message)
    , field_(field)
{
}

std::optional<int> inn_check_digit(std::string_view digits)
{
    // The weights of the tax service, aligned to the end: the last weight
    // multiplies the digit just before the check digit.
    static constexpr std::array<int, 11> weights{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    if (digits.size() != 9 && digits.size() != 10 && digits.size() != 11)
        return std::nullopt;
    const std::size_t first_weight = weights.size() - digits.size();
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (!is_digit(digits[i]))
            return std::nullopt;
        sum += weights[first_weight + i] * (digits[i] - '0');
    }
    return sum % 11 % 10;
}

std::optional<std::string> inn_fault(std::string_view inn)
{
    if (const auto position = first_non_digit(inn))
        return "ИНН " + files::quoted(inn) + ": символ " + std::to_string(*position) + " — не цифра";
    if (inn.size() != 10 && inn.size() != 12)
        return "ИНН " + files::quoted(inn)
            + " должен состоять из 10 цифр (организация) или из 12 цифр (индивидуальный "
              "предприниматель), а в нем цифр: "
            + std::to_string(inn.size());
    std::vector<std::size_t> places;
    std::vector<int> expected;
    for (std::size_t place = inn.size() == 10 ? 10 : 11; place <= inn.size(); ++place) {
        const int digit = *inn_check_digit(inn.substr(0, place - 1));
        if (inn[place - 1] - '0' != digit) {
            places.push_back(place);
            expected.push_back(digit);
        }
    }
    if (places.empty())
        return std::nullopt;
    if (places.size() == 1)
        return "ИНН " + files::quoted(inn) + ": не сходится контрольная " + places_of(places)
            + " цифра — по контрольной сумме она должна быть " + digits_of(expected);
    return "ИНН " + files::quoted(inn) + ": не сходятся контрольные " + places_of(places)
        + " цифры — по контрольной сумме они должны быть " + digits_of(expected);
}

std::optional<std::string> kpp_fault(std::string_view kpp)
{
    const std::size_t length = characters_in(kpp);
    std::size_t position = 0;
    for (const char c : kpp) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        ++position;
        const bool code_of_reason = position == 5 || position == 6;
        if (is_digit(c) || (code_of_reason && is_capital_latin(c)))
            continue;
        if (position > 9)
            break;
        return "КПП " + files::quoted(kpp) + ": символ " + std::to_string(position)
            + (code_of_reason ? " — не цифра и не заглавная латинская буква" : " — не цифра");
    }
    if (length != 9)
        return "КПП " + files::quoted(kpp)
            + " должен состоять из 9 символов, а в нем символов: " + std::to_string(length);
    return std::nullopt;
}

std::optional<Month> month_of(std::string_view period)
{
    const std::size_t point = period.find('.');
    if (point == std::string_view::npos || point < 1 || point > 2 || period.size() != point + 5)
        return std::nullopt;
    Month month;
    for (std::size_t i = 0; i < period.size(); ++i) {
        if (i == point)
            continue;
        if (!is_digit(period[i]))
            return std::nullopt;
        int &part = i < point ? month.month : month.year;
        part = part * 10 + (period[i] - '0');
    }
    if (month.month < 1 || month.month > 12)
        return std::nullopt;
    return month;
}

std::string period_in_words(std::string_view period)
{
    const auto month = month_of(period);
    if (!month)
        return std::string(period);
    return std::string(month_names[static_cast<std::size_t>(month->month - 1)]) + " "
        + std::to_string(month->year) + " г.";
}

void check_details(const FirmDetails &details)
{
    if (details.name.empty())
        throw DetailsError(DetailField::name, "Не заполнено наименование фирмы");
    if (details.inn.empty())
        throw DetailsError(DetailField::inn, "Не заполнен ИНН");
    if (const auto fault = inn_fault(details.inn))
        throw DetailsError(DetailField::inn, *fault);
    if (!details.kpp.empty()) {
        if (details.inn.size() == 12)
            throw DetailsError(DetailField::kpp,
                "У индивидуального предпринимателя (ИНН из 12 цифр) КПП нет: оставьте поле КПП пустым");
        if (const auto fault = kpp_fault(details.kpp))
            throw DetailsError(DetailField::kpp, *fault);
    }
    if (details.period.empty())
        throw DetailsError(
            DetailField::period, "Не заполнен период: месяц расчета в виде " + std::string(period_form));
    if (!month_of(details.period)) {
        const std::size_t point = details.period.find('.');
        const bool month_digits = point != std::string::npos && point >= 1 && point <= 2
            && !first_non_digit(details.period.substr(0, point));
        if (month_digits && month_of("01" + details.period.substr(point)))
            throw DetailsError(
                DetailField::period, "Период " + files::quoted(details.period) + ": месяц — от 01 до 12");
        throw DetailsError(DetailField::period,
            "Период " + files::quoted(details.period) + " записывается как " + std::string(period_form));
    }
    if (!details.okved.empty() && !tables::is_okved(details.okved))
        throw DetailsError(DetailField::okved,
            "Код ОКВЭД " + files::quoted(details.okved) + " записывается как 46, 46.3 или 46.31");
    if (!details.region.empty()
        && (details.region.size() != 2
            || details.region.find_first_not_of("0123456789") != std::string::npos))
        throw DetailsError(DetailField::region,
            "Регион " + files::quoted(details.region) + " — две цифры кода региона, например 77");
}

} // namespace cases
