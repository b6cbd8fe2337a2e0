/*
 * Tests ExactSum and its helpers. detail::fsum must give the exact sum rounded once. The
 * fixed-grid path (fixed_grid_for, to_grid, from_grid, grid_mean) scales values to __int128 units
 * and must agree with fsum. Overflow past the double range is flagged and kept through merge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "aggregator/exact_sum.hpp"

namespace vorn {
namespace {

TEST(ExactSum, RoundsTheExactSumOnce) {
  // A plain left-to-right double sum gives 0.6000000000000001 here; one rounding of the exact sum
  // gives 0.6.
  EXPECT_EQ(detail::fsum({0.1, 0.2, 0.3}), 0.6);
  // A naive sum loses the 1.0 against 1e100 and ends at 0.
  EXPECT_EQ(detail::fsum({1e100, 1.0, -1e100}), 1.0);
  EXPECT_EQ(detail::fsum({}), 0.0);
  // Half-way case: 1 + 2^-53 + 2^-106 rounds up only because of the last term.
  EXPECT_EQ(detail::fsum({1.0, std::ldexp(1.0, -53), std::ldexp(1.0, -106)}),
            1.0 + std::ldexp(1.0, -52));
  // Without the 2^-106 term the sum is an exact tie, which rounds to even and stays at 1.0.
  EXPECT_EQ(detail::fsum({1.0, std::ldexp(1.0, -53)}), 1.0);
  EXPECT_TRUE(std::isinf(detail::fsum({1.0, INFINITY})));
  // Merging partial sums must give the same single rounding as summing all three values in one
  // object.
  ExactSum a, b;
  a.add(0.1);
  b.add(0.2);
  b.add(0.3);
  a.merge(b);
  EXPECT_EQ(a.result(), 0.6);
}

TEST(ExactSum, GridSumsAgreeWithPartials) {
  // A fixed seed keeps every trial reproducible.
  std::mt19937_64 rng(42);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> v;
    size_t n = 1 + rng() % 300;
    for (size_t i = 0; i < n; ++i) {
      // Four value families in turn: hundredths up to 10000, small values with a half-hundredth
      // offset, binary fractions with scattered exponents, and whole numbers.
      switch (trial % 4) {
        case 0:
          v.push_back(static_cast<double>(rng() % 1000000) / 100.0);
          break;
        case 1:
          v.push_back(static_cast<double>(rng() % 400) / 100.0 + 0.005);
          break;
        case 2:
          v.push_back(
              std::ldexp(static_cast<double>(rng() % 100000), -static_cast<int>(rng() % 40)));
          break;
        default:
          v.push_back(static_cast<double>(rng() % 50000));
          break;
      }
    }
    // The grid sum is exact only if every value maps to whole units, so converting the unit total
    // back must equal fsum.
    FixedGrid g = fixed_grid_for(v, v.size());
    ASSERT_TRUE(g.ok) << trial;
    __int128 units = 0;
    for (double x : v) units += to_grid(x, g);
    EXPECT_EQ(from_grid(units, g), detail::fsum(v)) << trial;
  }
  // Magnitudes too far apart for 128 bits have no grid.
  EXPECT_FALSE(fixed_grid_for({1e300, 1e-300}, 2).ok);
}

TEST(ExactSum, ASumBeyondTheRealsIsFlaggedNotWrapped) {
  ExactSum s;
  // Three times 1e308 exceeds the largest double (about 1.797e308), so the sum is flagged and
  // results in infinity instead of wrapping.
  for (int i = 0; i < 3; ++i) s.add(1e308);
  EXPECT_TRUE(s.overflowed());
  EXPECT_EQ(s.result(), INFINITY);
  ExactSum merged;
  merged.add(1.0);
  merged.merge(s);
  EXPECT_TRUE(merged.overflowed());
  ExactSum fine;
  fine.add(1e308);
  // The terms cancel, so no overflow is flagged and the result is exactly 0.
  fine.add(-1e308);
  EXPECT_FALSE(fine.overflowed());
  EXPECT_EQ(fine.result(), 0.0);
}

TEST(ExactSum, GridMeansStayFiniteWhenTheSumIsNot) {
  struct Case {
    std::vector<double> values;
    double want;
  } cases[] = {
      {{1e308, 1e308, 1e308}, 1e308},
      {{1.7976931348623157e308, 1.7976931348623157e308}, 1.7976931348623157e308},
      {{1e308, 1e308, 0.0, 0.0}, 5e307},
      // Within range the mean is the sum's double over the count, as before.
      {{0.1, 0.2, 0.3}, 0.6 / 3},
  };
  for (const auto& c : cases) {
    FixedGrid g = fixed_grid_for(c.values, c.values.size());
    ASSERT_TRUE(g.ok);
    __int128 units = 0;
    for (double x : c.values) units += to_grid(x, g);
    // grid_mean divides the unit total by the count before leaving the grid. For example, 2e308
    // over 4 gives 5e307 even though the sum itself overflows.
    EXPECT_EQ(grid_mean(units, static_cast<int64_t>(c.values.size()), g), c.want)
        << c.values.size();
  }
}

}  // namespace
}  // namespace vorn
