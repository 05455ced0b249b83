// Prints what the criteria over periods come to, for the independent model
// of test_period_criteria.py. Each line of standard input is one firm (an
// empty line a firm without months): its
// month entries separated by "|", each entry's fields by tabs: the year, the
// month, and the texts of results 2, 4, 6, 21 and 22. Each line of output
// holds, separated by tabs, criterion 2, 3 and 4 as space-separated words
// (the answer, then the figures as whole numbers, amounts in kopecks) and
// then the three texts of figures.

#include "criteria/period_criteria.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

int number(std::string_view text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

class Line {
public:
    void word(std::string_view text)
    {
        if (!line_.empty() && line_.back() != '\t')
            line_ += ' ';
        line_ += text;
    }
    void word(criteria::Kopecks value)
    {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        word(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void answer(criteria::Answer answer)
    {
        word(answer == criteria::Answer::yes ? "yes" : answer == criteria::Answer::no ? "no" : "no_data");
    }
    void text(std::string_view text) { word(text.empty() ? "-" : text); }
    void next() { line_ += '\t'; }
    void print()
    {
        line_ += '\n';
        std::fputs(line_.c_str(), stdout);
        line_.clear();
    }

private:
    std::string line_;
};

} // namespace

int main()
{
    std::string input;
    char buffer[65536];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, stdin))
        input.append(buffer, count);
    Line line;
    std::vector<std::string_view> firms = split(input, '\n');
    // The last line's end.
    if (!firms.empty() && firms.back().empty())
        firms.pop_back();
    for (std::string_view firm : firms) {
        std::vector<criteria::MonthFigures> months;
        for (std::string_view entry : firm.empty() ? std::vector<std::string_view>() : split(firm, '|')) {
            const std::vector<std::string_view> fields = split(entry, '\t');
            if (fields.size() != 7)
                return 2;
            months.push_back(
                {number(fields[0]), number(fields[1]), std::string(fields[2]), std::string(fields[3]),
                    std::string(fields[4]), std::string(fields[5]), std::string(fields[6])});
        }
        const criteria::PeriodCriteria found = criteria::period_criteria(months);

        const criteria::LossYears &losses = found.losses;
        line.answer(losses.answer);
        line.word(losses.loss_years);
        line.word(static_cast<long long>(losses.years.size()));
        for (const criteria::LossYears::Year &year : losses.years) {
            line.word(year.year);
            line.word(year.months);
            line.word(year.result);
        }
        line.next();
        const criteria::DeductionShare &share = found.deductions;
        line.answer(share.answer);
        for (const int value :
            {share.first_year, share.first_month, share.last_year, share.last_month, share.months})
            line.word(value);
        line.word(share.deductions);
        line.word(share.charged);
        line.text(share.share);
        line.next();
        const criteria::ExpenseGrowth &growth = found.growth;
        line.answer(growth.answer);
        line.word(growth.year);
        line.word(growth.previous_year);
        line.word(static_cast<long long>(growth.months.size()));
        for (const int month : growth.months)
            line.word(month);
        for (const criteria::Kopecks value :
            {growth.expenses, growth.previous_expenses, growth.revenue, growth.previous_revenue})
            line.word(value);
        line.text(growth.expense_growth);
        line.text(growth.revenue_growth);
        for (const std::string *figures : {&losses.figures, &share.figures, &growth.figures}) {
            line.next();
            line.word(*figures);
        }
        line.print();
    }
    return 0;
}
