// The promised rows of one analysis dataset, built from its tasks, sorted by their key texts and
// searchable by key.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "aggregator/agg_rule.hpp"
#include "aggregator/template_expansion.hpp"

namespace vorn::aggregation {
inline constexpr size_t KEY_LEN = MAX_FIXED_DIMS + 3;
inline constexpr size_t SGVAR = MAX_FIXED_DIMS + 1;
inline constexpr size_t SGVAL = MAX_FIXED_DIMS + 2;

// An aggregate key as interned texts: dataset, the dimensions (unused slots 0), subgroup name
// and subgroup value.
using Key = std::array<TextId, KEY_LEN>;
using u128 = unsigned __int128;

inline TextId key_id(const Value& v) {
  Value k = key_text(v);
  return k.is_missing() ? intern_text("nan") : k.id();
}

// The promised rows of one dataset in output order. Each key is packed into 128 bits: per slot
// (dataset, dimensions, subgroup name, subgroup value, most significant first) the rank of its
// text in code-point order, so the packed keys sort like the key texts.
struct Template {
  size_t slots = 0;        // 3 + number of dimensions
  int bits = 0;            // bits per slot
  std::vector<u128> keys;  // ascending; equal keys only with different labels
  std::vector<Value> labels;
  std::vector<std::pair<uint32_t, uint32_t>> repeats;  // (row, first row of the same key)
  absl::flat_hash_map<TextId, uint32_t> rank_of;
  std::vector<TextId> text_of_rank;

  uint32_t rank_at(size_t row, size_t slot) const {
    const int shift = static_cast<int>(slots - 1 - slot) * bits;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    // Keys of up to 64 bits (the usual case) are read without 128-bit shifts.
    if (slots * static_cast<size_t>(bits) <= 64)
      return static_cast<uint32_t>((static_cast<uint64_t>(keys[row]) >> shift) & mask);
    return static_cast<uint32_t>((keys[row] >> shift) & mask);
  }
  // The rank of a text, or -1 when no template key holds it.
  int32_t rank(TextId id) const {
    auto it = rank_of.find(id);
    return it == rank_of.end() ? -1 : static_cast<int32_t>(it->second);
  }
  // The first row holding a packed key, or -1: the keys are sorted, a binary search finds it.
  int32_t find_packed(u128 packed) const {
    auto it = std::lower_bound(keys.begin(), keys.end(), packed);
    return it == keys.end() || *it != packed ? -1 : static_cast<int32_t>(it - keys.begin());
  }
  // The first row holding a key of texts, or -1.
  int32_t find(const Key& k) const {
    u128 packed = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
      size_t ks = slot == 0 ? 0 : slot == slots - 2 ? SGVAR : slot == slots - 1 ? SGVAL : slot;
      auto it = rank_of.find(k[ks]);
      if (it == rank_of.end()) return -1;
      packed = (packed << bits) | it->second;
    }
    return find_packed(packed);
  }
};

// Collects the template rows of a dataset's tasks (each distinct set of breakdowns once) and sorts
// them.
class TemplateBuilder {
 public:
  explicit TemplateBuilder(const std::vector<std::string>& dims) : dims_(dims) {}
  void add_task(const AggRule& r);
  Template finish();

 private:
  using Row = std::array<uint16_t, KEY_LEN>;
  uint16_t local(TextId id);

  const std::vector<std::string>& dims_;
  absl::flat_hash_map<std::string, bool> seen_specs_;
  absl::flat_hash_map<TextId, uint16_t> local_of_;
  std::vector<TextId> texts_;
  std::vector<Row> rows_;
  std::vector<Value> labels_;
};

}  // namespace vorn::aggregation
