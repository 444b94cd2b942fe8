#pragma once
// Rounding to the nearest whole number, halves away from zero, as C's round() does, worked out without libm. The
// result is exact, so it is the same double that libm's round() gives, for every input.
#include <cmath>
#include <cstdint>

namespace murvo {

inline double roundHalfAwayFromZero(double x) {
  // From 2^52 on every double is whole; infinities and NaN come back unchanged too.
  if (!(std::fabs(x) < 0x1p52)) return x;
  // Below 2^52 the conversion drops the fraction exactly and x - whole has no rounding error.
  double whole = std::copysign(static_cast<double>(static_cast<std::int64_t>(x)), x);
  if (std::fabs(x - whole) >= 0.5) whole += std::copysign(1.0, x);
  return whole;
}

}  // namespace murvo
