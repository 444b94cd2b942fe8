#pragma once
// Counts from outside input: numbers clamped into the 64-bit range before conversion, sums that saturate,
// percentages clamped for showing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace murvo {

// `value` truncated toward zero, clamped to the 64-bit range (NaN gives 0).
inline std::int64_t clampedInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// A percentage as shown: within 0...999, so a wild value from outside still reads as a short, plain number.
inline std::int64_t shownPercent(std::int64_t percent) { return std::clamp<std::int64_t>(percent, 0, 999); }

// sum += value, staying at the range's end instead of overflowing.
inline void addSaturating(std::int64_t& sum, std::int64_t value) {
  if (__builtin_add_overflow(sum, value, &sum))
    sum = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace murvo
