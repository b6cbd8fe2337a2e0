/*
 * Checks that format_real gives the shortest text that reads back to the same double, with ".0" on
 * whole numbers. The cases mark the switch to exponent form: below 1e-4 and from 1e16 up, with
 * two-digit exponents.
 */
#include <gtest/gtest.h>

#include "core/number_text.hpp"

namespace vorn {
namespace {

TEST(NumberText, ShortestRoundTripInPythonNotation) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{200000000.0, "200000000.0"},
               {12.0, "12.0"},
               {0.1 + 0.2, "0.30000000000000004"},
               {2.675, "2.675"},
               {-2.5, "-2.5"},
               {0.0, "0.0"},
               {0.0001, "0.0001"},
               {0.00001, "1e-05"},
               {1.5e-7, "1.5e-07"},
               {1e16, "1e+16"},
               {1.5e16, "1.5e+16"},
               {9999999999999998.0, "9999999999999998.0"},
               {123456.789, "123456.789"}};
  for (const auto& c : cases) EXPECT_EQ(format_real(c.v), c.want);
}

}  // namespace
}  // namespace vorn
