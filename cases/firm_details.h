#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cases {

// The firm a computation is for, as the inspector typed it: every text is
// kept as it stands, also one that the checks below refuse.
struct FirmDetails {
    std::string name;
    // Taxpayer number: 10 digits for an organisation, 12 for an entrepreneur.
    std::string inn;
    // Reason-for-registration code of an organisation: 9 characters, may be
    // empty.
    std::string kpp;
    // The month the figures are for, "ММ.ГГГГ" (the computation is monthly).
    std::string period;
    std::string inspector;
    // The firm's kind of activity (ОКВЭД: "46", "46.3", …) and region (two
    // digits); empty: wholesale trade (46) and the region of its ИНН.
    std::string okved;
    std::string region;

    bool operator==(const FirmDetails &) const = default;
    bool empty() const { return *this == FirmDetails{}; }
};

// Which detail a refusal is about.
enum class DetailField { name, inn, kpp, period, inspector, okved, region };

// A detail that cannot be accepted; what() is the message for the error box.
class DetailsError : public std::runtime_error {
public:
    DetailsError(DetailField field, const std::string &message);
    DetailField field() const noexcept { return field_; }

private:
    DetailField field_;
};

// The check digits of a taxpayer number as the tax service computes them:
// each is the weighted sum of the digits before it, modulo 11, modulo 10.
// `digits` holds the digits before the check digit (9 for the tenth digit of
// an organisation's number, 10 or 11 for the eleventh or twelfth of an
// entrepreneur's). Returns nothing for any other length or a non-digit.
std::optional<int> inn_check_digit(std::string_view digits);

// Why a taxpayer number is wrong, in words, or nothing when it is right: its
// length, the first character that is not a digit, or each check digit that
// does not agree, by its place ("10-й", "11-й и 12-й") and the digit the sum
// calls for.
std::optional<std::string> inn_fault(std::string_view inn);

// Why a reason-for-registration code is wrong, or nothing: 9 characters,
// digits but for the fifth and sixth, which may also be capital Latin
// letters (the tax service's codes of reason since 2019).
std::optional<std::string> kpp_fault(std::string_view kpp);

// The month of a period text "ММ.ГГГГ" (a one-digit month allowed): month 1
// to 12 and the year; nothing for any other text.
struct Month {
    int month = 0;
    int year = 0;
};
std::optional<Month> month_of(std::string_view period);

// The period in words for a document: "март 2024 г."; the text as it stands
// when it is no period.
std::string period_in_words(std::string_view period);

// Checks the details for the details window's "ОК": the name, the taxpayer
// number and the period must be there and right; the code of reason is
// checked when given and belongs to organisations only. Throws DetailsError
// for the first detail that fails, in the window's order.
void check_details(const FirmDetails &details);

} // namespace cases
