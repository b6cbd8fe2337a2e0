// Dense integer codes for key cells: the one key encoder of the engines and the level merge,
// and the one ordering of values used wherever keys or labels are sorted.
//
// Each key column gets one dictionary shared by all tables, so equal values (by value: 1 equals
// 1.0) get equal codes, and a row's key becomes a fixed-size array of codes: hashing and
// comparing rows costs no allocation. Codes also carry a sort rank: numbers first by value, then
// texts in code-point order, then anything else by its text form.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/table.hpp"

namespace vorn {

inline constexpr size_t MAX_KEY_COLS = 8;
using RowKey = std::array<uint32_t, MAX_KEY_COLS>;

class KeyCodes {
 public:
  explicit KeyCodes(size_t ncols);

  // The code of a value in key column `col`.
  uint32_t code(size_t col, const Value& v) {
    if (v.is_text()) {
      auto& dense = text_codes_[col];
      if (v.id() < dense.size() && dense[v.id()] != NONE) return dense[v.id()];
    }
    return _code_slow(col, v);
  }
  // The first value seen with a code in key column `col`.
  const Value& value(size_t col, uint32_t code) const { return values_[col][code]; }
  // The number of distinct values seen in key column `col`.
  size_t size(size_t col) const { return values_[col].size(); }
  // The rank of a code in key column `col` (after rank()).
  uint32_t rank_of(size_t col, uint32_t code) const { return ranks_[col][code]; }
  // The key of row `r` over the given columns of a table (column k gives code slot k).
  RowKey row_key(const std::vector<const Column*>& cols, size_t r);

  // Computes the sort ranks; call after every code is assigned.
  void rank();
  // Strict order of two keys by rank, first column most significant.
  bool less(const RowKey& a, const RowKey& b) const;
  // The indexes of `keys` in ascending order of less() (after rank()); equal keys stand next to
  // each other.
  std::vector<uint32_t> sorted_order(const std::vector<RowKey>& keys) const;

 private:
  static constexpr uint32_t NONE = UINT32_MAX;
  uint32_t _code_slow(size_t col, const Value& v);

  size_t ncols_;
  std::vector<absl::flat_hash_map<Value, uint32_t, ValueHash, ValueKeyEq>> dicts_;
  // Texts, the common case, by their interned id: no hashing.
  std::vector<std::vector<uint32_t>> text_codes_;
  std::vector<std::vector<Value>> values_;
  std::vector<std::vector<uint32_t>> ranks_;
};

// Strict order of two values: numbers (and booleans) by value, then texts by code point, then
// tuples part by part, missing last.
bool value_less(const Value& a, const Value& b);

// A column as codes of its distinct values (missing is a value of its own), numbered in order of
// first appearance; values equal by value (1 and 1.0) share a code.
struct ColumnCodes {
  std::vector<uint32_t> code;  // per row
  std::vector<Value> value;    // the first value seen of each code
};
ColumnCodes encode_column(const Column& column);

}  // namespace vorn
