#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace vorn
