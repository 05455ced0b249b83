#include "calc/extended_precision.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace calc {

namespace {

// A nonnegative whole number of any size, little-endian 32-bit limbs; just
// enough to hold 5^n exactly.
class WholeNumber {
public:
    explicit WholeNumber(std::uint32_t value)
        : limbs_{value}
    {
    }

    void multiply_by(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    int bit_length() const
    {
        const std::uint32_t top = limbs_.back();
        int length = static_cast<int>(limbs_.size() - 1) * 32;
        for (std::uint32_t rest = top; rest != 0; rest >>= 1)
            ++length;
        return length;
    }

    bool bit(int index) const { return (limbs_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1U; }

    bool any_bit_below(int index) const
    {
        const auto whole_limbs = static_cast<std::size_t>(index / 32);
        for (std::size_t i = 0; i < whole_limbs; ++i)
            if (limbs_[i] != 0)
                return true;
        const std::uint32_t partial_mask = (std::uint32_t{1} << (index % 32)) - 1;
        return (index % 32 != 0) && (limbs_[whole_limbs] & partial_mask) != 0;
    }

private:
    std::vector<std::uint32_t> limbs_;
};

// The number rounded to 64 significant bits, ties to even, as a long double
// (exact, as long double has a 64-bit significand), times 2^scale.
long double rounded_to_extended(const WholeNumber &number, int scale)
{
    const int length = number.bit_length();
    const int lowest_kept = length > 64 ? length - 64 : 0;
    std::uint64_t significand = 0;
    for (int i = length - 1; i >= lowest_kept; --i)
        significand = (significand << 1) | (number.bit(i) ? 1U : 0U);
    int exponent = lowest_kept + scale;
    if (lowest_kept > 0) {
        const bool round_bit = number.bit(lowest_kept - 1);
        const bool sticky = number.any_bit_below(lowest_kept - 1);
        if (round_bit && (sticky || (significand & 1U))) {
            ++significand;
            if (significand == 0) { // carried out of 64 bits
                significand = std::uint64_t{1} << 63;
                ++exponent;
            }
        }
    }
    return std::ldexp(static_cast<long double>(significand), exponent);
}

using PowerTable = std::array<long double, largest_finite_power_of_ten + 1>;

// 10^n = 5^n * 2^n, so each entry is 5^n rounded once, then scaled exactly.
PowerTable make_power_table()
{
    PowerTable table{};
    WholeNumber five_to_n(1);
    for (int n = 0; n <= largest_finite_power_of_ten; ++n) {
        table[static_cast<std::size_t>(n)] = rounded_to_extended(five_to_n, n);
        five_to_n.multiply_by(5);
    }
    return table;
}

} // namespace

long double power_of_ten(int n)
{
    static const PowerTable table = make_power_table();
    if (n < 0)
        throw std::domain_error("power_of_ten: negative exponent");
    if (n > largest_finite_power_of_ten)
        return std::numeric_limits<long double>::infinity();
    return table[static_cast<std::size_t>(n)];
}

} // namespace calc
