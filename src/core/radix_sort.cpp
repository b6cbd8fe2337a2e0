#include "core/radix_sort.hpp"

#include <algorithm>
#include <array>

namespace vorn {
namespace {

constexpr int DIGIT_BITS = 11;
constexpr size_t BUCKETS = size_t{1} << DIGIT_BITS;
// Below this many values the comparison sort is as fast and needs no second buffer.
constexpr size_t RADIX_MIN = 4096;

}  // namespace

void sort_packed(std::vector<uint64_t>& values, int bits) {
  const size_t n = values.size();
  if (n < RADIX_MIN) {
    std::sort(values.begin(), values.end());
    return;
  }
  const int passes = (std::clamp(bits, 1, 64) + DIGIT_BITS - 1) / DIGIT_BITS;
  // Every digit's counts in one read of the values.
  std::vector<std::array<uint32_t, BUCKETS>> counts(static_cast<size_t>(passes));
  for (auto& c : counts) c.fill(0);
  for (uint64_t v : values)
    for (int p = 0; p < passes; ++p) ++counts[p][(v >> (p * DIGIT_BITS)) & (BUCKETS - 1)];
  std::vector<uint64_t> scratch(n);
  for (int p = 0; p < passes; ++p) {
    auto& c = counts[p];
    const int shift = p * DIGIT_BITS;
    // A digit that every value shares leaves the order as it is.
    if (c[(values[0] >> shift) & (BUCKETS - 1)] == n) continue;
    uint32_t start = 0;
    for (uint32_t& x : c) {
      const uint32_t k = x;
      x = start;
      start += k;
    }
    for (uint64_t v : values) scratch[c[(v >> shift) & (BUCKETS - 1)]++] = v;
    values.swap(scratch);
  }
}

}  // namespace vorn
