// Prints the figures the program works out beside the results, for the
// independent model of test_indicators.py. Each line of standard input is
// one firm: the twenty texts of a computation (S, pz, n, w, K, y3, y4,
// ст.1 ... ст.13), then the sector's average tax burden and monthly wage,
// separated by tabs. Each line of output holds, separated by spaces: the
// number of results delivered, the 27 results, the indicators' gap, the
// comparable burden, the contributions burden, whether the revenue split is
// there and its four parts, each part's share of the revenue without VAT,
// and the three flags (1, 0, or - when it cannot be told). Numbers are
// written as C hexadecimal floating-point texts, exactly.

#include "calc/indicators.h"
#include "calc/number_text.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    return fields;
}

void print(double value)
{
    std::printf(" %a", value);
}

void print(const std::optional<bool> &flag)
{
    std::printf(" %s", flag ? (*flag ? "1" : "0") : "-");
}

const char *gap_name(calc::IndicatorGap gap)
{
    switch (gap) {
    case calc::IndicatorGap::none:
        return "none";
    case calc::IndicatorGap::stopped:
        return "stopped";
    case calc::IndicatorGap::no_revenue_without_vat:
        return "no_revenue_without_vat";
    case calc::IndicatorGap::out_of_range:
        return "out_of_range";
    }
    return "?";
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::vector<std::string> fields = fields_of(line);
        if (fields.size() != calc::input_count + calc::rate_count + 2) {
            std::fprintf(stderr, "a line needs %zu fields\n", calc::input_count + calc::rate_count + 2);
            return 2;
        }
        calc::InputTexts inputs;
        calc::RateTexts rates;
        for (std::size_t i = 0; i < calc::input_count; ++i)
            inputs[i] = fields[i];
        for (std::size_t r = 0; r < calc::rate_count; ++r)
            rates[r] = fields[calc::input_count + r];
        const calc::SectorReference sector{calc::parse_number(fields[calc::input_count + calc::rate_count]),
            {}, {}, calc::parse_number(fields[calc::input_count + calc::rate_count + 1])};

        calc::ComputedResults results;
        try {
            calc::compute(inputs, rates, results.sink());
        } catch (const std::exception &) {
        }
        std::printf("%zu", results.delivered);
        for (const double value : results.values)
            print(value);
        const calc::Indicators indicators = calc::indicators_of(results);
        std::printf(" %s", gap_name(indicators.gap));
        print(indicators.comparable_burden);
        print(indicators.contributions_burden);
        const std::optional<calc::RevenueSplit> split = calc::revenue_split_of(results);
        std::printf(" %d", split ? 1 : 0);
        const calc::RevenueSplit parts = split.value_or(calc::RevenueSplit{});
        for (const double part : {parts.costs, parts.taxes, parts.contributions, parts.net_result})
            print(part);
        for (const double part : {parts.costs, parts.taxes, parts.contributions, parts.net_result})
            print(split ? calc::share_of_revenue(results, part) : 0.0);
        const calc::Flags flags =
            calc::flags_of(indicators, results, calc::parse_number(inputs[calc::average_wage_input]), sector);
        print(flags.burden_below_sector);
        print(flags.wage_below_sector);
        print(flags.loss);
        std::printf("\n");
    }
    return 0;
}
