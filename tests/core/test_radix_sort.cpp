#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/radix_sort.hpp"

namespace vorn {
namespace {

// Values below 2^bits, drawn from `distinct` different ones (so with repeats when small).
std::vector<uint64_t> draw(size_t n, int bits, size_t distinct, uint32_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  std::vector<uint64_t> pool(distinct);
  for (auto& v : pool) v = rng() & mask;
  std::vector<uint64_t> out(n);
  for (auto& v : out) v = pool[rng() % distinct];
  return out;
}

TEST(SortPacked, SortsLikeTheComparisonSort) {
  struct Case {
    size_t n;
    int bits;
    size_t distinct;
  };
  const Case cases[] = {
      {0, 8, 1},           // empty
      {1, 64, 1},          // one value
      {100, 20, 100},      // below the radix threshold
      {5000, 1, 2},        // one digit, two values
      {20000, 11, 2048},   // exactly one digit
      {20000, 12, 50},     // a digit boundary crossed, many repeats
      {50000, 42, 50000},  // the packed keys of a large template
      {50000, 59, 9},      // high digits only differ among a few values
      {30000, 64, 30000},  // every bit in use
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> v = draw(c.n, c.bits, c.distinct, static_cast<uint32_t>(c.n + c.bits));
    std::vector<uint64_t> expected = v;
    std::sort(expected.begin(), expected.end());
    sort_packed(v, c.bits);
    EXPECT_EQ(v, expected) << "n=" << c.n << " bits=" << c.bits;
  }
}

TEST(SortPacked, ValuesSharingTheirLowDigitsStillSortByTheHighOnes) {
  // Every value has the same low 33 bits: the passes over them are skipped.
  std::vector<uint64_t> v;
  for (uint64_t i = 0; i < 10000; ++i) v.push_back((((i * 7919) % 10000) << 33) | 0x1ABCDEF01);
  std::vector<uint64_t> expected = v;
  std::sort(expected.begin(), expected.end());
  sort_packed(v, 47);
  EXPECT_EQ(v, expected);
}

// Keys sorted with their rows (given in ascending order) come out as (key, row) pairs sort: equal
// keys keep their rows ascending.
TEST(SortKeyed, SortsAsKeyRowPairs) {
  for (size_t n : {0u, 1u, 300u, 5000u, 40000u})
    for (size_t distinct : {1u, 7u, 40000u}) {
      std::vector<uint64_t> keys = draw(n, 64, distinct, static_cast<uint32_t>(n * 31 + distinct));
      std::vector<uint32_t> rows(n);
      std::vector<std::pair<uint64_t, uint32_t>> expected(n);
      for (uint32_t r = 0; r < n; ++r) rows[r] = r, expected[r] = {keys[r], r};
      std::sort(expected.begin(), expected.end());
      sort_keyed(keys, rows);
      std::vector<std::pair<uint64_t, uint32_t>> got(n);
      for (size_t i = 0; i < n; ++i) got[i] = {keys[i], rows[i]};
      EXPECT_TRUE(got == expected) << "n=" << n << " distinct=" << distinct;
    }
}

// The key orders reals as numbers: negative before positive, -0.0 equal to 0.0, infinities at
// the ends.
TEST(SortKeyed, RealKeysOrderAsTheNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> ascending = {-inf,   -1e300, -2.5, -1.0, -tiny, 0.0,   tiny,
                                         1e-300, 0.5,    1.0,  2.0,  1600,  1e300, inf};
  for (size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(real_order_key(ascending[i]), real_order_key(ascending[i + 1]))
        << ascending[i] << " " << ascending[i + 1];
  EXPECT_EQ(real_order_key(-0.0), real_order_key(0.0));
}

}  // namespace
}  // namespace vorn
