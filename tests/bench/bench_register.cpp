// How long the register takes to give a firm's history: the register opened
// once, then the history read `runs` times. Not a test;
// scripts/benchmark-register runs it and prints the figures.
//
//   bench_register ADDRESS INN RUNS
//
// Prints "rows=N open_ms=M first_ms=F median_ms=T" (the first reading apart:
// it also reads the layouts of the register's case rows).

#include "case_register/case_register.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: bench_register ADDRESS INN RUNS\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    try {
        Clock::time_point start = Clock::now();
        case_register::Register register_of_cases(case_register::Location::of(argv[1]));
        const double open_ms = milliseconds_since(start);
        const int runs = std::max(1, std::stoi(argv[3]));
        std::vector<double> times;
        std::size_t rows = 0;
        for (int run = 0; run <= runs; ++run) {
            start = Clock::now();
            rows = register_of_cases.history(argv[2]).size();
            times.push_back(milliseconds_since(start));
        }
        const double first = times.front();
        times.erase(times.begin());
        std::sort(times.begin(), times.end());
        std::printf("rows=%zu open_ms=%.3f first_ms=%.3f median_ms=%.3f\n", rows, open_ms, first,
            times[times.size() / 2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_register: %s\n", error.what());
        return 1;
    }
    return 0;
}
