// Prints how many runs of the computation, with the design defaults and
// every result written as a number text, fit in one second.

#include "calc/number_text.h"
#include "calc/tax_computation.h"

#include <chrono>
#include <cstdio>

int main()
{
    const calc::InputTexts inputs{"1000000", "80", "8", "3000", "200000", "10000", "8000"};
    const calc::RateTexts rates{
        "16.67", "2.5", "1.5", "29", "3.6", "5.4", "1.5", "1", "12", "10", "2", "5", "35"};
    std::size_t total_length = 0; // keeps the work from being optimised away
    const auto deliver = [&total_length](std::size_t, double value) {
        total_length += calc::format_number(value).size();
    };

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(1);
    long runs = 0;
    while (Clock::now() < end) {
        calc::compute(inputs, rates, deliver);
        ++runs;
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    std::printf("%.0f runs per second (%ld runs, %zu characters written)\n",
        static_cast<double>(runs) / elapsed.count(), runs, total_length);
    return 0;
}
