#include "core/radix_sort.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace vorn {
namespace {

constexpr int DIGIT_BITS = 11;
constexpr size_t BUCKETS = size_t{1} << DIGIT_BITS;
// Below this many values the comparison sort is as fast and needs no second buffer.
constexpr size_t RADIX_MIN = 4096;

// Least-significant-digit radix passes over the low `bits` bits of `keys`: every digit's counts
// in one read, then one stable scatter per digit that the keys do not all share. `scatter(from,
// to)` moves element `from` of the current order to place `to` of the next one; `swap()` makes
// the next order the current one.
template <typename Scatter, typename Swap>
void _radix_passes(const std::vector<uint64_t>& keys, int bits, Scatter scatter, Swap swap) {
  const size_t n = keys.size();
  const int passes = (std::clamp(bits, 1, 64) + DIGIT_BITS - 1) / DIGIT_BITS;
  std::vector<std::array<uint32_t, BUCKETS>> counts(static_cast<size_t>(passes));
  for (auto& c : counts) c.fill(0);
  for (uint64_t v : keys)
    for (int p = 0; p < passes; ++p) ++counts[p][(v >> (p * DIGIT_BITS)) & (BUCKETS - 1)];
  for (int p = 0; p < passes; ++p) {
    auto& c = counts[p];
    const int shift = p * DIGIT_BITS;
    // A digit that every key shares leaves the order as it is.
    if (c[(keys[0] >> shift) & (BUCKETS - 1)] == n) continue;
    uint32_t start = 0;
    for (uint32_t& x : c) {
      const uint32_t k = x;
      x = start;
      start += k;
    }
    // `keys` is the current order's: it changes with swap() only.
    for (size_t i = 0; i < n; ++i) scatter(i, c[(keys[i] >> shift) & (BUCKETS - 1)]++);
    swap();
  }
}

}  // namespace

void sort_packed(std::vector<uint64_t>& values, int bits) {
  const size_t n = values.size();
  if (n < RADIX_MIN) {
    std::sort(values.begin(), values.end());
    return;
  }
  std::vector<uint64_t> scratch(n);
  _radix_passes(
      values, bits, [&](size_t from, uint32_t to) { scratch[to] = values[from]; },
      [&] { values.swap(scratch); });
}

void sort_keyed(std::vector<uint64_t>& keys, std::vector<uint32_t>& payload) {
  const size_t n = keys.size();
  if (n < RADIX_MIN) {
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint64_t> k(n);
    std::vector<uint32_t> p(n);
    for (size_t i = 0; i < n; ++i) k[i] = keys[order[i]], p[i] = payload[order[i]];
    keys.swap(k);
    payload.swap(p);
    return;
  }
  std::vector<uint64_t> key_scratch(n);
  std::vector<uint32_t> payload_scratch(n);
  _radix_passes(
      keys, 64,
      [&](size_t from, uint32_t to) {
        key_scratch[to] = keys[from];
        payload_scratch[to] = payload[from];
      },
      [&] {
        keys.swap(key_scratch);
        payload.swap(payload_scratch);
      });
}

uint64_t real_order_key(double x) {
  if (x == 0) x = 0;  // -0.0 as 0.0
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  return bits & (uint64_t{1} << 63) ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace vorn
