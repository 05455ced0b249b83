#include "criteria/period_criteria.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <utility>

namespace criteria {

namespace {

// Sums and their products, exactly: a product of two sums of kopecks is
// beyond 64 bits.
__extension__ using Wide = __int128;

// A year and a month as one number that sorts as time runs.
int month_index(int year, int month)
{
    return year * 12 + (month - 1);
}

struct MonthIndex {
    int year = 0;
    int month = 0;

    static MonthIndex of(int index) { return {index / 12, index % 12 + 1}; }
};

// A month's figures added up over its entries; a figure is there when any
// entry has it.
struct MonthSums {
    std::array<std::optional<Wide>, 5> figures;
};

enum Figure { charged, deductions, revenue, expenses, result };

std::map<int, MonthSums> months_of(const std::vector<MonthFigures> &months)
{
    std::map<int, MonthSums> sums;
    for (const MonthFigures &entry : months) {
        if (entry.month < 1 || entry.month > 12 || entry.year < 1)
            continue;
        MonthSums &month = sums[month_index(entry.year, entry.month)];
        const std::array<const std::string *, 5> texts{&entry.vat_charged, &entry.vat_deductions,
            &entry.revenue_without_vat, &entry.expenses, &entry.financial_result};
        for (std::size_t k = 0; k < texts.size(); ++k)
            if (const std::optional<Kopecks> amount = kopecks_of(*texts[k]))
                month.figures[k] = month.figures[k].value_or(0) + *amount;
    }
    return sums;
}

bool fits(Wide sum)
{
    return sum >= std::numeric_limits<Kopecks>::min() && sum <= std::numeric_limits<Kopecks>::max();
}

std::string two_digits(int number)
{
    std::string text = std::to_string(number);
    return number < 10 ? "0" + text : text;
}

std::string month_text(int year, int month)
{
    return two_digits(month) + "." + std::to_string(year);
}

std::string wide_text(Wide value)
{
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        const int digit = static_cast<int>(value % 10);
        digits += static_cast<char>('0' + (digit < 0 ? -digit : digit));
        value /= 10;
    }
    if (negative)
        digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// numerator / denominator × 100 to two decimals, half away from zero; the
// denominator is above zero.
std::string percent_text(Wide numerator, Wide denominator)
{
    const Wide scaled = numerator * 10000;
    Wide hundredths = scaled / denominator;
    const Wide rest = scaled % denominator;
    if ((rest < 0 ? -rest : rest) * 2 >= denominator)
        hundredths += scaled < 0 ? -1 : 1;
    const bool negative = hundredths < 0;
    const Wide magnitude = negative ? -hundredths : hundredths;
    const int decimals = static_cast<int>(magnitude % 100);
    return std::string(negative ? "-" : "") + wide_text(magnitude / 100) + "." + two_digits(decimals);
}

// The months of a year listed as runs: "01–03, 05, 07–12".
std::string month_list(const std::vector<int> &months)
{
    std::string text;
    for (std::size_t k = 0; k < months.size();) {
        std::size_t end = k;
        while (end + 1 < months.size() && months[end + 1] == months[end] + 1)
            ++end;
        if (!text.empty())
            text += ", ";
        text += two_digits(months[k]);
        if (end > k)
            text += "–" + two_digits(months[end]);
        k = end + 1;
    }
    return text;
}

const std::string out_of_range = "суммы выходят за пределы счета";

} // namespace

std::optional<Kopecks> kopecks_of(std::string_view text)
{
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(at);
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits_only = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || decimals.size() > 2 || !digits_only(whole) || !digits_only(decimals))
        return std::nullopt;
    const std::size_t first = std::min(whole.find_first_not_of('0'), whole.size());
    // Up to 10^15 roubles: sixteen digits at most.
    if (whole.size() - first > 16)
        return std::nullopt;
    Kopecks amount = 0;
    std::from_chars(whole.data() + first, whole.data() + whole.size(), amount);
    amount *= 100;
    if (!decimals.empty())
        amount += (decimals[0] - '0') * 10 + (decimals.size() == 2 ? decimals[1] - '0' : 0);
    if (amount > largest_amount)
        return std::nullopt;
    return negative ? -amount : amount;
}

std::string amount_text(Kopecks amount)
{
    const Wide value = amount;
    const Wide magnitude = value < 0 ? -value : value;
    return std::string(value < 0 ? "-" : "") + wide_text(magnitude / 100) + "."
        + two_digits(static_cast<int>(magnitude % 100));
}

LossYears loss_years(const std::vector<MonthFigures> &months)
{
    // Each year's result, and its months that have one.
    std::map<int, std::pair<Wide, int>> years;
    for (const auto &[index, sums] : months_of(months)) {
        if (!sums.figures[result])
            continue;
        auto &[sum, count] = years[MonthIndex::of(index).year];
        sum += *sums.figures[result];
        ++count;
    }
    LossYears criterion;
    for (const auto &[year, figures] : years) {
        if (!fits(figures.first)) {
            criterion.years.clear();
            criterion.loss_years = 0;
            criterion.figures = "финансовый результат за " + std::to_string(year) + " г.: " + out_of_range;
            return criterion;
        }
        criterion.years.push_back({year, figures.second, static_cast<Kopecks>(figures.first)});
        if (figures.first < 0)
            ++criterion.loss_years;
    }

    std::string listed;
    for (const LossYears::Year &year : criterion.years) {
        if (!listed.empty())
            listed += "; ";
        listed += std::to_string(year.year) + " г. — " + amount_text(year.result) + " за "
            + std::to_string(year.months) + " мес." + (year.months < 12 ? " (неполный год)" : "");
    }
    if (criterion.years.empty()) {
        criterion.figures = "нет месяцев с финансовым результатом (поз. 22)";
    } else if (criterion.years.size() < 2) {
        criterion.figures = "финансовый результат (поз. 22) есть только за один календарный год: " + listed
            + "; нужны хотя бы два";
    } else {
        criterion.answer = criterion.loss_years >= 2 ? Answer::yes : Answer::no;
        criterion.figures = "финансовый результат (поз. 22): " + listed
            + "; убыточных лет: " + std::to_string(criterion.loss_years);
    }
    return criterion;
}

DeductionShare deduction_share(const std::vector<MonthFigures> &months)
{
    const std::map<int, MonthSums> sums = months_of(months);
    DeductionShare criterion;
    if (sums.empty()) {
        criterion.figures = "нет ни одного месяца";
        return criterion;
    }
    const int last = sums.rbegin()->first;
    const int first = last - 11;
    criterion.first_year = MonthIndex::of(first).year;
    criterion.first_month = MonthIndex::of(first).month;
    criterion.last_year = MonthIndex::of(last).year;
    criterion.last_month = MonthIndex::of(last).month;
    Wide deductions_sum = 0;
    Wide charged_sum = 0;
    for (auto month = sums.lower_bound(first); month != sums.end(); ++month) {
        const MonthSums &figures = month->second;
        if (!figures.figures[charged] || !figures.figures[deductions])
            continue;
        ++criterion.months;
        charged_sum += *figures.figures[charged];
        deductions_sum += *figures.figures[deductions];
    }
    const std::string span = month_text(criterion.first_year, criterion.first_month) + "–"
        + month_text(criterion.last_year, criterion.last_month);
    if (criterion.months == 0) {
        criterion.figures = span + ": нет месяцев с начисленным НДС (поз. 2) и вычетами (поз. 4)";
        return criterion;
    }
    if (!fits(charged_sum) || !fits(deductions_sum)) {
        criterion.figures = span + ": " + out_of_range;
        return criterion;
    }
    criterion.deductions = static_cast<Kopecks>(deductions_sum);
    criterion.charged = static_cast<Kopecks>(charged_sum);
    const std::string counted = span + ", " + std::to_string(criterion.months) + " мес."
        + (criterion.months < 12 ? " из 12" : "") + ": вычеты НДС (поз. 4) "
        + amount_text(criterion.deductions) + ", начислено НДС (поз. 2) " + amount_text(criterion.charged);
    if (charged_sum <= 0) {
        criterion.figures = counted + "; начисленный НДС не больше нуля: доля вычетов не определена";
        return criterion;
    }
    criterion.share = percent_text(deductions_sum, charged_sum);
    criterion.answer =
        deductions_sum * 100 >= charged_sum * deduction_share_threshold ? Answer::yes : Answer::no;
    criterion.figures = counted + ", доля вычетов " + criterion.share + " % (порог "
        + std::to_string(deduction_share_threshold) + " %)";
    return criterion;
}

ExpenseGrowth expense_growth(const std::vector<MonthFigures> &months)
{
    const std::map<int, MonthSums> sums = months_of(months);
    ExpenseGrowth criterion;
    if (sums.empty()) {
        criterion.figures = "нет ни одного месяца";
        return criterion;
    }
    criterion.year = MonthIndex::of(sums.rbegin()->first).year;
    criterion.previous_year = criterion.year - 1;
    const std::string years =
        std::to_string(criterion.year) + " г. к " + std::to_string(criterion.previous_year) + " г.";
    const auto compared = [](const MonthSums &month) {
        return month.figures[expenses].has_value() && month.figures[revenue].has_value();
    };
    Wide expenses_sum = 0;
    Wide previous_expenses_sum = 0;
    Wide revenue_sum = 0;
    Wide previous_revenue_sum = 0;
    bool previous_year_stored = false;
    for (int month = 1; month <= 12; ++month) {
        const auto now = sums.find(month_index(criterion.year, month));
        const auto before = sums.find(month_index(criterion.previous_year, month));
        previous_year_stored = previous_year_stored || before != sums.end();
        if (now == sums.end() || before == sums.end() || !compared(now->second) || !compared(before->second))
            continue;
        criterion.months.push_back(month);
        expenses_sum += *now->second.figures[expenses];
        revenue_sum += *now->second.figures[revenue];
        previous_expenses_sum += *before->second.figures[expenses];
        previous_revenue_sum += *before->second.figures[revenue];
    }
    if (!previous_year_stored) {
        criterion.figures =
            years + ": нет ни одного месяца " + std::to_string(criterion.previous_year) + " г. для сравнения";
        return criterion;
    }
    if (criterion.months.empty()) {
        criterion.figures = years + ": нет общих месяцев с расходами (поз. 21) и доходами без НДС (поз. 6)";
        return criterion;
    }
    if (!fits(expenses_sum) || !fits(previous_expenses_sum) || !fits(revenue_sum)
        || !fits(previous_revenue_sum)) {
        criterion.figures = years + ": " + out_of_range;
        return criterion;
    }
    criterion.expenses = static_cast<Kopecks>(expenses_sum);
    criterion.previous_expenses = static_cast<Kopecks>(previous_expenses_sum);
    criterion.revenue = static_cast<Kopecks>(revenue_sum);
    criterion.previous_revenue = static_cast<Kopecks>(previous_revenue_sum);
    if (previous_expenses_sum > 0)
        criterion.expense_growth = percent_text(expenses_sum, previous_expenses_sum);
    if (previous_revenue_sum > 0)
        criterion.revenue_growth = percent_text(revenue_sum, previous_revenue_sum);

    std::string figures = years + " за " + std::to_string(criterion.months.size()) + " мес. ("
        + month_list(criterion.months) + "): расходы (поз. 21) " + amount_text(criterion.expenses) + " к "
        + amount_text(criterion.previous_expenses);
    if (!criterion.expense_growth.empty())
        figures += ", рост " + criterion.expense_growth + " %";
    figures += "; доходы без НДС (поз. 6) " + amount_text(criterion.revenue) + " к "
        + amount_text(criterion.previous_revenue);
    if (!criterion.revenue_growth.empty())
        figures += ", рост " + criterion.revenue_growth + " %";
    if (criterion.expense_growth.empty() || criterion.revenue_growth.empty()) {
        criterion.figures = figures + "; за " + std::to_string(criterion.previous_year) + " г. "
            + (criterion.expense_growth.empty() ? "расходы" : "доходы")
            + " не больше нуля: темп роста не определен";
        return criterion;
    }
    criterion.answer =
        expenses_sum * previous_revenue_sum > revenue_sum * previous_expenses_sum ? Answer::yes : Answer::no;
    criterion.figures = figures;
    return criterion;
}

PeriodCriteria period_criteria(const std::vector<MonthFigures> &months)
{
    return {loss_years(months), deduction_share(months), expense_growth(months)};
}

} // namespace criteria
