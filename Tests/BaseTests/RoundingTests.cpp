/*
 * Compares murvo::roundHalfAwayFromZero with std::round, first on hand-picked edge values and then
 * on quarter steps and their neighbours. Both tests go through one helper that compares bit
 * patterns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Base/Rounding.hpp"

namespace {

// The same double, bit for bit (so -0.0 differs from 0.0), or NaN on both sides.
void expectSameAsLibm(double x) {
  double ours = murvo::roundHalfAwayFromZero(x), libm = std::round(x);
  // NaN is checked by kind, since two NaNs may differ in sign or payload bits.
  if (std::isnan(libm)) {
    EXPECT_TRUE(std::isnan(ours)) << x;
  } else {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(libm)) << x << ": " << ours;
  }
}

}  // namespace

TEST(Rounding, HalvesGoAwayFromZeroAndEveryEdgeMatchesLibm) {
  const double inf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 is the largest double below 0.5; adding 0.5 to it rounds up to 1.0, so a
  // plain floor(x + 0.5) would give 1 instead of 0. From 2^52 on doubles have no fraction, and
  // adding 0.5 to 2^52 + 1 would round to 2^52 + 2.
  std::vector<double> edges = {0.0,
                               -0.0,
                               0.5,
                               -0.5,
                               0.49999999999999994,
                               -0.49999999999999994,
                               1.5,
                               -1.5,
                               2.5,
                               -2.5,
                               0x1p52 - 0.5,
                               -(0x1p52 - 0.5),
                               0x1p52,
                               -0x1p52,
                               0x1p52 + 1,
                               0x1p53 + 2,
                               1e300,
                               -1e300,
                               inf,
                               -inf,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::quiet_NaN(),
                               23.7,
                               1734567890.4996,
                               1734567890.5};
  for (double x : edges) expectSameAsLibm(x);
  EXPECT_EQ(murvo::roundHalfAwayFromZero(2.5), 3.0);
  EXPECT_EQ(murvo::roundHalfAwayFromZero(-2.5), -3.0);
}

TEST(Rounding, MatchesLibmOnEitherSideOfEveryHalfInARange) {
  for (int quarter = -4000; quarter <= 4000; ++quarter) {
    double x = quarter / 4.0 + 0.25;  // ..., -0.25, 0.0, 0.25, 0.5, ...
    expectSameAsLibm(x);
    // The neighbours of a half must part: just below 2.5 gives 2, just above it gives 3.
    expectSameAsLibm(std::nextafter(x, -INFINITY));
    expectSameAsLibm(std::nextafter(x, INFINITY));
  }
}
