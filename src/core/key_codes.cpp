/*
 * Maps key cells to dense per-column codes and orders them. code() gives each new value the next
 * code in order of first sight and keeps its first value in values_. rank() then sorts each
 * column's values once with value_less. less() and sorted_order() compare keys through those
 * ranks, so rank() must run after the last code and before any ordering.
 */
#include "core/key_codes.hpp"

#include <algorithm>
#include <bit>
#include <numeric>
#include <stdexcept>

#include "core/radix_sort.hpp"

namespace vorn {
namespace {

// Texts with ids below this get a slot in the dense per-column table.
constexpr TextId DENSE_TEXT_LIMIT = 1u << 20;

int _kind_order(const Value& v) {
  if (v.is_number() || v.is_bool()) return 0;
  if (v.is_text()) return 1;
  if (v.is_tuple()) return 2;
  return 3;
}

}  // namespace

bool value_less(const Value& a, const Value& b) {
  int ka = _kind_order(a), kb = _kind_order(b);
  if (ka != kb) return ka < kb;
  switch (ka) {
    case 0:
      return a.number() < b.number();
    case 1:
      // Equal ids are taken as equal texts, so the string comparison runs only for differing ids.
      return a.id() != b.id() && a.as_text() < b.as_text();
    case 2:
      return a.id() != b.id() && a.as_tuple() < b.as_tuple();
    default:
      return false;
  }
}

ColumnCodes encode_column(const Column& column) {
  KeyCodes kc(1);
  ColumnCodes c;
  c.code.resize(column.size());
  for (size_t r = 0; r < column.size(); ++r) c.code[r] = kc.code(0, column[r]);
  c.value.reserve(kc.size(0));
  for (uint32_t k = 0; k < kc.size(0); ++k) c.value.push_back(kc.value(0, k));
  return c;
}

KeyCodes::KeyCodes(size_t ncols)
    : ncols_(ncols), dicts_(ncols), text_codes_(ncols), values_(ncols), ranks_(ncols) {
  if (ncols > MAX_KEY_COLS) throw std::logic_error("too many key columns");
}

uint32_t KeyCodes::_code_slow(size_t col, const Value& v) {
  // try_emplace offers the next free code, so a new value's code is its index in values_, and a
  // value equal to one already seen keeps the earlier code.
  auto [it, inserted] = dicts_[col].try_emplace(v, static_cast<uint32_t>(values_[col].size()));
  if (inserted) values_[col].push_back(v);
  // Caches the code by text id so the next lookup of the same text skips hashing; ids at or above
  // the limit always take the hash path, which bounds the size of the dense table.
  if (v.is_text() && v.id() < DENSE_TEXT_LIMIT) {
    auto& dense = text_codes_[col];
    if (v.id() >= dense.size()) dense.resize(static_cast<size_t>(v.id()) + 1, NONE);
    dense[v.id()] = it->second;
  }
  return it->second;
}

RowKey KeyCodes::row_key(const std::vector<const Column*>& cols, size_t r) {
  RowKey k{};
  for (size_t c = 0; c < cols.size(); ++c) k[c] = code(c, (*cols[c])[r]);
  return k;
}

void KeyCodes::rank() {
  for (size_t c = 0; c < ncols_; ++c) {
    const auto& vals = values_[c];
    std::vector<uint32_t> order(vals.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return value_less(vals[a], vals[b]); });
    ranks_[c].assign(vals.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) ranks_[c][order[i]] = static_cast<uint32_t>(i);
  }
}

bool KeyCodes::less(const RowKey& a, const RowKey& b) const {
  for (size_t c = 0; c < ncols_; ++c) {
    uint32_t ra = ranks_[c][a[c]], rb = ranks_[c][b[c]];
    if (ra != rb) return ra < rb;
  }
  return false;
}

std::vector<uint32_t> KeyCodes::sorted_order(const std::vector<RowKey>& keys) const {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  // The ranks of a key packed most significant first into one integer sort like the key.
  std::vector<int> bits(ncols_);
  int total = 0;
  for (size_t c = 0; c < ncols_; ++c) {
    // bit_width of the count covers every rank: with 5 distinct values the ranks run 0 to 4 and
    // take 3 bits.
    bits[c] = std::bit_width(values_[c].size());
    total += bits[c];
  }
  if (total > 64) {
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return less(keys[a], keys[b]); });
    return order;
  }
  auto pack = [&](size_t i) {
    uint64_t p = 0;
    for (size_t c = 0; c < ncols_; ++c) p = (p << bits[c]) | ranks_[c][keys[i][c]];
    return p;
  };
  // With room for the index below the key, one integer per key sorts faster still.
  const int index_bits = std::max(1, static_cast<int>(std::bit_width(keys.size())));
  if (total + index_bits <= 64) {
    std::vector<uint64_t> packed(keys.size());
    // The row index in the low bits makes every packed value distinct, so equal keys come out in
    // index order; e.g. with 3 key bits and 2 index bits, key rank 5 at index 2 packs to 5<<2|2 =
    // 22.
    for (size_t i = 0; i < keys.size(); ++i) packed[i] = (pack(i) << index_bits) | i;
    sort_packed(packed, total + index_bits);
    const uint64_t mask = (uint64_t{1} << index_bits) - 1;
    for (size_t i = 0; i < keys.size(); ++i) order[i] = static_cast<uint32_t>(packed[i] & mask);
    return order;
  }
  std::vector<std::pair<uint64_t, uint32_t>> packed(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) packed[i] = {pack(i), static_cast<uint32_t>(i)};
  std::sort(packed.begin(), packed.end());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = packed[i].second;
  return order;
}

}  // namespace vorn
