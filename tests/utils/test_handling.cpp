/*
 * Tests value helpers: half_up rounding with its edges at the integer and real limits, and
 * normalize_cip formatting. It also covers safe_apply turning exceptions into false, the lambda
 * environment check, static and cross-column bounds checks, and credlevel_field_bins nesting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "utils/builders.hpp"
#include "utils/handling.hpp"

namespace vorn {
namespace {

// Rounding starts from the shortest decimal text, so 2.675, stored just below, still gives 2.68,
// and halves go away from zero, so -2.5 gives -3. The result kind follows the digits: 7.4 to 0
// digits gives the integer 7, while 7 to 2 digits gives the real 7.0.
TEST(HalfUp, RoundsTheShortestDecimalText) {
  struct Case {
    Value x;
    int digits;
    Value want;
  } cases[] = {
      {2.675, 2, 2.68},   {1.005, 2, 1.01},  {0.125, 2, 0.13}, {2.5, 0, 3},
      {-2.5, 0, -3},      {7, 2, 7.0},       {7.4, 0, 7},      {0.30000000000000004, 1, 0.3},
      {"2.675", 2, 2.68}, {0.005, 2, 0.01},  {9.995, 2, 10.0}, {0.0004, 2, 0.0},
      {1e-05, 5, 1e-05},  {-0.125, 2, -0.13}};
  for (const auto& c : cases) {
    Value got = half_up(c.x, c.digits);
    EXPECT_EQ(got.kind(), c.want.kind()) << c.x.to_text();
    EXPECT_EQ(got, c.want) << c.x.to_text() << " to " << c.digits;
  }
  // Non-numeric text, missing values and booleans all give a missing result.
  EXPECT_TRUE(half_up(Value("n/a"), 2).is_missing());
  EXPECT_TRUE(half_up(Value(), 2).is_missing());
  EXPECT_TRUE(half_up(Value::boolean(true), 0).is_missing());
}

// Results past int64 come back as reals rather than clamped. 9223372036854775807.4 rounds to the
// largest integer, but .5 rounds up to 2^63, which only a real can hold.
TEST(HalfUp, NeverClampsToTheIntegerRange) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  struct Case {
    Value x;
    int digits;
    Value want;
  } cases[] = {
      {Value::integer(max), 0, Value::integer(max)},
      {Value::integer(min), 0, Value::integer(min)},
      {"9223372036854775807.4", 0, Value::integer(max)},
      // One past the integers: the nearest real.
      {"9223372036854775807.5", 0, Value::real(9223372036854775808.0)},
      {9223372036854775808.0, 0, Value::real(9223372036854775808.0)},
      {1e19, 0, Value::real(1e19)},
      {-1e19, 0, Value::real(-1e19)},
      {1e308, 0, Value::real(1e308)},
      {1.8446744073709552e19, 2, Value::real(1.8446744073709552e19)},
      {1e308, -300, Value::real(1e308)},
  };
  for (const auto& c : cases) {
    Value got = half_up(c.x, c.digits);
    EXPECT_EQ(got.kind(), c.want.kind()) << c.x.to_text();
    EXPECT_EQ(got, c.want) << c.x.to_text() << " to " << c.digits;
  }
  // Infinity yields missing. A finite input whose rounded result exceeds the largest double throws
  // range_error: 1.797e308 rounded at -308 digits would reach 2e308.
  EXPECT_TRUE(half_up(Value(std::numeric_limits<double>::infinity()), 0).is_missing());
  // A result beyond the reals is refused, not turned into an infinity.
  EXPECT_THROW(half_up(Value(1.7976931348623157e308), -308), std::range_error);
  EXPECT_THROW(half_up(Value("1e400"), 0), std::range_error);
}

// Codes get two decimals and at least two integer digits, so 1.1 gives 01.10 and 13 gives 13.00,
// while 100 and -1 keep their integer parts. 1.105 gives 01.10, whereas half_up takes 1.005 to
// 1.01.
TEST(NormalizeCip, FormatsTwoDecimalsPaddedToFive) {
  struct Case {
    Value in;
    const char* want;
  } cases[] = {{1.1, "01.10"},        {13.0101, "13.01"}, {9.5, "09.50"},
               {" 13.01 ", "13.01"},  {-1, "-1.00"},      {100, "100.00"},
               {51.2499999, "51.25"}, {1.105, "01.10"},   {13, "13.00"}};
  for (const auto& c : cases) EXPECT_EQ(normalize_cip(c.in), Value(c.want)) << c.in.to_text();
  // Missing values and non-numeric text become missing. Spaces around numeric text are trimmed, as
  // " 13.01 " shows.
  EXPECT_TRUE(normalize_cip(Value()).is_missing());
  EXPECT_TRUE(normalize_cip(Value("abc")).is_missing());
  // A boolean is no code and stays as it is, for the value checks to list.
  EXPECT_EQ(normalize_cip(Value(true)), Value(true));
}

// An exception from the function becomes boolean false for that cell only, and the other cells
// keep their results.
TEST(SafeApply, FailuresBecomeFalse) {
  Column c({Value(1), Value("x"), Value(3)});
  Column out = detail::safe_apply(c, [](const Value& v) {
    if (v.is_text()) throw std::runtime_error("text");
    return Value(v.as_int() * 2);
  });
  EXPECT_EQ(out[0], Value(2));
  EXPECT_TRUE(out[1].is_bool() && !out[1].as_bool());
  EXPECT_EQ(out[2], Value(6));
}

// Only the variable's presence matters: set to an empty string, it still counts. The test unsets
// it again at the end.
TEST(RunningInLambda, AnyValueCounts) {
  ::unsetenv("AWS_LAMBDA_FUNCTION_NAME");
  EXPECT_FALSE(running_in_lambda());
  ::setenv("AWS_LAMBDA_FUNCTION_NAME", "", 1);
  EXPECT_TRUE(running_in_lambda());
  ::unsetenv("AWS_LAMBDA_FUNCTION_NAME");
}

// Bounds are inclusive, and numeric text is read as a number, so 200, 800 and "650" pass, while
// 199.5, non-numeric text and missing fail. An infinite upper bound leaves only the lower one
// active.
TEST(Bounds, StaticOnCellsAndColumns) {
  BoundsCheck b = static_bounds(200, 800);
  Column c({Value(200), Value(800), Value(199.5), Value("650"), Value("abc"), Value()});
  EXPECT_EQ(b(c), (std::vector<bool>{true, true, false, true, false, false}));
  EXPECT_EQ(detail::bounds_kind_name(b.kind), "static");
  BoundsCheck inf = static_bounds(0, INFINITY);
  EXPECT_TRUE(inf(Value(1e12)));
  EXPECT_FALSE(inf(Value(-1)));
}

// Each needaid_recd cell is compared with needaid_award in the same row of the table passed in.
// 100 against 50 fails, -3 received passes, 20 against an award of -1 fails, and a missing
// received value fails. Called on a lone value with no table, the check throws logic_error.
TEST(Bounds, CrossPassesNotApplicableRows) {
  Table t;
  t.set("needaid_recd",
        Column({Value(50), Value(100), Value(-3), Value(70), Value(-1), Value(20), Value()}));
  t.set("needaid_award",
        Column({Value(100), Value(50), Value(50), Value(-3.0), Value(0), Value(-1), Value(100)}));
  BoundsCheck b = cross_bounds(Value(-1), Value("needaid_award"));
  EXPECT_EQ(detail::bounds_kind_name(b.kind), "cross");
  EXPECT_EQ(b(t.col("needaid_recd"), &t),
            (std::vector<bool>{true, false, true, true, true, false, false}));
  EXPECT_THROW(b(Value(1)), std::logic_error);
}

// Bins are the cross product in credlevel order, then the third list, then the second. A nullopt
// second list drops that level.
TEST(Builders, CredlevelFieldBinsNesting) {
  auto got = credlevel_field_bins({Value(-1), Value(1)}, std::vector<Value>{Value(68), Value(7)},
                                  std::vector<Value>{Value("Law")});
  std::vector<std::vector<std::string>> want = {
      {"-1", "Law", "68"}, {"-1", "Law", "7"}, {"1", "Law", "68"}, {"1", "Law", "7"}};
  EXPECT_EQ(got, want);
  auto fields =
      credlevel_field_bins({Value(2)}, std::nullopt, std::vector<Value>{Value("A"), Value("B")});
  EXPECT_EQ(fields, (std::vector<std::vector<std::string>>{{"2", "A"}, {"2", "B"}}));
}

}  // namespace
}  // namespace vorn
