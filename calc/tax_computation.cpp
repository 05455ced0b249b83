#include "calc/tax_computation.h"

#include "calc/number_text.h"

#include <cmath>

namespace calc {

namespace {

using Extended = long double;

std::string invalid_field_message(std::string_view caption, std::string_view text, std::size_t position)
{
    // Every character before the offending one is one byte long.
    const bool comma = position <= text.size() && text[position - 1] == ',';
    return invalid_number_message(caption, text, position, comma ? decimal_point_hint : std::string_view());
}

double field_value(std::string_view text, std::string_view caption, std::size_t index)
{
    try {
        return parse_number(text);
    } catch (const InvalidNumberText &error) {
        throw InvalidNumberText(invalid_field_message(caption, text, error.position()), error.position(),
            std::string(caption), index);
    } catch (const ArithmeticError &error) {
        throw ArithmeticError(error.kind(), no_position, index);
    }
}

// The values of the texts of fields first_index, first_index + 1, ...
template <std::size_t Count>
std::array<double, Count> field_values(const std::array<std::string_view, Count> &texts,
    const std::array<std::string_view, Count> &captions, std::size_t first_index)
{
    std::array<double, Count> values{};
    for (std::size_t i = 0; i < Count; ++i)
        values[i] = field_value(texts[i], captions[i], first_index + i);
    return values;
}

// Rates are percentages, numbered from 1 like their captions.
class RateTable {
public:
    explicit RateTable(const std::array<double, rate_count> &rates)
        : rates_(rates)
    {
    }

    Extended operator[](std::size_t number) const { return rates_[number - 1]; }

private:
    std::array<double, rate_count> rates_;
};

// Stores each quantity as a double and hands it on at the next position. A
// trapped event stops the run at the position being computed.
class ResultSet {
public:
    explicit ResultSet(const ResultSink &deliver)
        : deliver_(deliver)
    {
    }

    double store(Extended result)
    {
        const double stored = static_cast<double>(result);
        if (std::isinf(stored))
            throw ArithmeticError(ArithmeticError::Kind::Overflow, next_position_);
        deliver_(next_position_++, stored);
        return stored;
    }

    // A quotient within the quantity being computed.
    Extended divided(Extended dividend, Extended divisor) const
    {
        if (divisor == 0)
            throw ArithmeticError(dividend == 0 ? ArithmeticError::Kind::InvalidOperation
                                                : ArithmeticError::Kind::DivisionByZero,
                next_position_);
        return dividend / divisor;
    }

private:
    const ResultSink &deliver_;
    std::size_t next_position_ = 1;
};

// Views of the texts of an array of strings.
template <std::size_t Count>
std::array<std::string_view, Count> views_of(const std::array<std::string, Count> &texts)
{
    std::array<std::string_view, Count> views;
    for (std::size_t i = 0; i < Count; ++i)
        views[i] = texts[i];
    return views;
}

} // namespace

void compute(const InputTexts &inputs, const RateTexts &rates, const ResultSink &deliver)
{
    compute(views_of(inputs), views_of(rates), deliver);
}

void compute(const InputViews &inputs, const RateViews &rates, const ResultSink &deliver)
{
    const auto input = field_values(inputs, input_captions, 0);
    const RateTable rate(field_values(rates, rate_table_captions, input_count));
    const Extended S = input[0], pz = input[1], n = input[2], w = input[3], K = input[4], overhead = input[5],
                   advertising = input[6];

    // Each line is one stored quantity, in position order. Operands are
    // extended, so every expression is evaluated left to right in extended
    // precision and only the stored result is rounded to a double.
    ResultSet out(deliver);
    out.store(S);
    const Extended x1 = out.store(S * rate[1] / 100);
    const Extended p_z = out.store(S * pz / 100);
    const Extended x2 = out.store(p_z * rate[1] / 100);
    out.store(x1 - x2); // VAT payable
    const Extended y = out.store(S - x1);
    const Extended x3 = out.store(y * rate[2] / 100);
    const Extended x4 = out.store(y * rate[3] / 100);
    const Extended f = out.store(n * w);
    const Extended x5 = out.store(f * rate[4] / 100);
    const Extended x6 = out.store(f * rate[5] / 100);
    const Extended x7 = out.store(f * rate[6] / 100);
    const Extended x8 = out.store(f * rate[7] / 100);
    const Extended x9 = out.store(f * rate[8] / 100);
    const Extended x13 = out.store(f * rate[9] / 100);
    const Extended y2 = out.store(rate[10] * K / 100 / 12);
    const Extended y3 = out.store(overhead);
    const Extended x10 = out.store(K * rate[11] / 100 / 12);
    const Extended y4 = out.store(advertising);
    const Extended x11 = out.store(y4 * rate[12] / 100);
    const Extended z = out.store(p_z - x2 + f + x5 + x6 + x7 + x8 + y2 + y3 + y4 + x3);
    const Extended V = out.store(y - z - x4 - x9 - x10 - x11);
    const Extended x12 = out.store(V * rate[13] / 100);
    const Extended ch = out.store(V - x12);
    const Extended X = out.store(x12 + x11 + x10 + x13 + x9 + x8 + x7 + x6 + x5 + x4 + x3 + x2 + x1);
    out.store(out.divided(X, S) * 100); // N_B, tax burden in percent
    out.store(out.divided(ch, S) * 100); // r, profitability in percent
}

} // namespace calc
