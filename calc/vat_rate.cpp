#include "calc/vat_rate.h"

#include "calc/number_text.h"

#include <exception>

namespace calc {

namespace {

// The statutory rates and the shares they stand for, written as number
// texts write them with two decimals.
struct StatutoryRate {
    double rate;
    std::string_view rate_text;
    std::string_view with_vat;
    std::string_view share;
};
constexpr StatutoryRate statutory_rates[] = {
    {10, "10", "110", "9.09"},
    {18, "18", "118", "15.25"},
    {20, "20", "120", "16.67"},
    {22, "22", "122", "18.03"},
};

const StatutoryRate *statutory_rate_in(std::string_view text)
{
    double rate = 0;
    try {
        rate = parse_number(text);
    } catch (const std::exception &) {
        return nullptr;
    }
    for (const StatutoryRate &statutory : statutory_rates)
        if (rate == statutory.rate)
            return &statutory;
    return nullptr;
}

} // namespace

std::optional<std::string> vat_share_meant(std::string_view vat_rate_text)
{
    const StatutoryRate *statutory = statutory_rate_in(vat_rate_text);
    if (statutory == nullptr)
        return std::nullopt;
    return std::string(statutory->share);
}

std::string vat_rate_note(std::string_view vat_rate_text)
{
    if (const StatutoryRate *statutory = statutory_rate_in(vat_rate_text)) {
        const std::string rate(statutory->rate_text);
        return "Ст. 1 = " + rate
            + " — это сама ставка НДС, а ст. 1 — доля НДС в выручке с НДС: вероятно, имелось в виду "
            + std::string(statutory->share) + " (" + rate + "/" + std::string(statutory->with_vat) + ").";
    }
    return "Ст. 1 — доля НДС в выручке с НДС: 20 % → 16.67 (20/120), 22 % → 18.03, 10 % → 9.09.";
}

} // namespace calc
