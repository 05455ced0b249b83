// A writer of the register for the test of several writers at once: saves
// COUNT cases of the firm INN for 01.2024, each in a transaction of its own,
// named "TAG 1" ... "TAG COUNT" (its revenue 1000000 + the number). It
// starts when a line comes on standard input, so that the test starts
// several writers together.
//
//   register_writer ADDRESS INN COUNT TAG

#include "case_register/case_register.h"
#include "case_register/register_error.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    QCoreApplication application(argc, argv);
    try {
        case_register::Register register_of_cases(
            case_register::Location::of(argv[1]), std::chrono::seconds(30));
        const std::string inn = argv[2];
        const int count = std::stoi(argv[3]);
        const std::string tag = argv[4];
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
        for (int k = 1; k <= count; ++k) {
            cases::Case kept;
            kept.details = {tag + " " + std::to_string(k), inn, "773601001", "01.2024", tag, "", ""};
            kept.inputs = {std::to_string(1000000 + k), "80", "8", "3000", "200000", "10000", "8000"};
            for (std::size_t r = 0; r < calc::rate_count; ++r)
                kept.rates[r] = std::string(calc::rate_design_texts[r]);
            register_of_cases.save(kept);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "register_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
