#pragma once

#include <limits>

// The computation and the number texts are defined in the 80-bit x87
// extended format: 64-bit significand, exponent range up to 2^16383. Any
// other long double gives different digits, so such a build must not exist.
static_assert(
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384,
    "Kalventa needs long double to be the x87 80-bit extended type "
    "(64-bit significand): build for x86 or x86-64 with GCC or Clang");

namespace calc {

// The largest n for which 10^n is a finite long double.
inline constexpr int largest_finite_power_of_ten = 4932;

// 10^n as the nearest long double (n >= 0); infinity for
// n > largest_finite_power_of_ten.
long double power_of_ten(int n);

} // namespace calc
