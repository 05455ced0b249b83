// The floor of the batch benchmark, and its table of firms.
//
//   bench_batch_loop csv N    writes a table of N generated firms (CSV, ";")
//   bench_batch_loop loop N   runs the bare computation over the same twenty
//                             texts per firm, read where they stand as the
//                             batch program reads a row's fields: read,
//                             compute, write each result's text into a
//                             buffer as the batch program does
//                             (calc::write_number), no CSV
//
// The firms come from a fixed pseudo-random sequence, so both modes see the
// same texts. The loop generates them in blocks outside the timed part and
// prints the rows per second of processor time of the timed part.

#include "calc/number_text.h"
#include "calc/tax_computation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

class Sequence {
public:
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + next() % (high - low + 1); }

private:
    std::uint64_t state_ = 20240601;
};

// "123456" or "123456.78".
std::string amount(Sequence &sequence, std::uint64_t low, std::uint64_t high)
{
    std::string text = std::to_string(sequence.between(low, high));
    if (sequence.next() % 2 == 0) {
        const auto cents = sequence.between(0, 99);
        text += cents < 10 ? ".0" : ".";
        text += std::to_string(cents);
    }
    return text;
}

struct Firm {
    std::string name;
    std::string tax_number;
    calc::InputTexts inputs;
    calc::RateTexts rates;
    // Views of the texts, as the computation takes a row's fields.
    calc::InputViews input_views;
    calc::RateViews rate_views;
};

void generate(Sequence &sequence, std::uint64_t number, Firm &firm)
{
    firm.name = "ООО \"Фирма " + std::to_string(number) + "\"";
    firm.tax_number = std::to_string(sequence.between(1000000000ULL, 9999999999ULL));
    firm.inputs = {amount(sequence, 100000, 99999999), amount(sequence, 40, 95),
        std::to_string(sequence.between(1, 500)), amount(sequence, 1000, 90000),
        amount(sequence, 10000, 9999999), amount(sequence, 0, 500000), amount(sequence, 0, 200000)};
    static const char *const vat_rates[] = {"16.67", "18", "20", "10"};
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        firm.rates[r] = std::string(calc::rate_design_texts[r]);
    firm.rates[0] = vat_rates[sequence.next() % 4];
    firm.rates[12] = std::to_string(sequence.between(15, 35));
    for (std::size_t i = 0; i < calc::input_count; ++i)
        firm.input_views[i] = firm.inputs[i];
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        firm.rate_views[r] = firm.rates[r];
}

// The CSV of the firms; names hold quotes, so they are quoted.
void write_table(std::uint64_t count)
{
    std::string out = "Фирма;ИНН";
    for (const auto symbol : calc::input_symbols)
        out.append(";").append(symbol);
    for (const auto caption : calc::rate_captions)
        out.append(";").append(caption);
    out += "\r\n";
    Sequence sequence;
    Firm firm;
    for (std::uint64_t i = 0; i < count; ++i) {
        generate(sequence, i + 1, firm);
        out += '"';
        for (const char c : firm.name) {
            out += c;
            if (c == '"')
                out += '"';
        }
        out += "\";" + firm.tax_number;
        for (const auto &text : firm.inputs)
            out.append(";").append(text);
        for (const auto &text : firm.rates)
            out.append(";").append(text);
        out += "\r\n";
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The processor time this process has used, in seconds: the machine may be
// shared, so wall-clock time would count the other programs' turns.
double cpu_time()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void run_loop(std::uint64_t count)
{
    constexpr std::uint64_t block = 10000;
    std::vector<Firm> firms(block);
    Sequence sequence;
    std::size_t written = 0; // keeps the work from being optimised away
    char text[calc::longest_number_text];
    const calc::ResultSink deliver = [&written, &text](std::size_t, double value) {
        written += static_cast<std::size_t>(calc::write_number(text, value, calc::Padding::None) - text);
    };
    double timed = 0;
    std::uint64_t failed = 0;
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t rows = std::min(block, count - done);
        for (std::uint64_t i = 0; i < rows; ++i)
            generate(sequence, done + i + 1, firms[i]);
        const auto start = cpu_time();
        for (std::uint64_t i = 0; i < rows; ++i) {
            try {
                calc::compute(firms[i].input_views, firms[i].rate_views, deliver);
            } catch (const std::exception &) {
                ++failed;
            }
        }
        timed += cpu_time() - start;
        done += rows;
    }
    const double seconds = timed;
    std::printf("%.0f rows per second (%llu rows in %.3f s, %llu failed, %zu characters)\n",
        static_cast<double>(count) / seconds, static_cast<unsigned long long>(count), seconds,
        static_cast<unsigned long long>(failed), written);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "csv") != 0 && std::strcmp(argv[1], "loop") != 0)) {
        std::fprintf(stderr, "usage: bench_batch_loop csv|loop ROWS\n");
        return 2;
    }
    const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
    if (std::strcmp(argv[1], "csv") == 0)
        write_table(count);
    else
        run_loop(count);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
