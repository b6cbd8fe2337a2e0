// Row tests shared by the transforms: membership of a cell in a list of accepted values, and the
// rows that qualify under a definition's conditions.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// Tests a cell against accepted values by value equality (1 equals 1.0, a text only the same
// text); a missing cell matches nothing.
class ValueMatcher {
 public:
  explicit ValueMatcher(const std::vector<Value>& values);
  bool operator()(const Value& cell) const {
    if (cell.is_missing()) return false;
    if (cell.is_int() && ints_only_) {
      for (int64_t v : ints_)
        if (cell.as_int() == v) return true;
      return false;
    }
    if (!use_set_) {
      for (const Value& v : small_)
        if (cell == v) return true;
      return false;
    }
    return set_.contains(cell);
  }

 private:
  std::vector<Value> small_;
  std::vector<int64_t> ints_;  // the accepted values when all are integers and few
  bool ints_only_ = false;
  absl::flat_hash_set<Value, ValueHash, ValueKeyEq> set_;
  bool use_set_ = false;
};

// Tests a cell against accepted values by their text forms with surrounding blanks removed;
// a missing cell matches nothing. Results are remembered per distinct text cell.
class CodeMatcher {
 public:
  explicit CodeMatcher(const std::vector<Value>& values);
  bool operator()(const Value& cell);

 private:
  bool _test(const Value& cell) const;

  absl::flat_hash_set<std::string> codes_;
  absl::flat_hash_map<TextId, bool> memo_;
};

// The text form of a value with leading and trailing blanks removed.
std::string stripped_text(const Value& v);

// One flag per row: whether the row's cell in every condition column equals one of the listed
// values. A condition on a column the table lacks qualifies no row.
std::vector<uint8_t> qualifying_rows(const Table& df,
                                     const OrderedMap<std::string, std::vector<Value>>& conditions);

}  // namespace vorn
