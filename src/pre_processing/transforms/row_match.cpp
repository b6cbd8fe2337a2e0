/*
 * Row tests for the transforms. ValueMatcher chooses, once at construction, between an integer
 * scan, a short linear list and a hash set. CodeMatcher compares blank-stripped texts and caches
 * results per text cell. qualifying_rows ANDs one ValueMatcher per condition column.
 */
#include "pre_processing/transforms/row_match.hpp"

namespace vorn {
namespace {

constexpr size_t SMALL_LIST = 6;

bool _is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

ValueMatcher::ValueMatcher(const std::vector<Value>& values) {
  for (const Value& v : values)
    if (!v.is_missing()) small_.push_back(v);
  // More than six accepted values go into the hash set; six or fewer are scanned one by one.
  use_set_ = small_.size() > SMALL_LIST;
  ints_only_ = !use_set_;
  for (const Value& v : small_) {
    // A single non-integer value turns off the integer path for good; any integers already pushed
    // are then never read.
    if (!v.is_int()) ints_only_ = false;
    if (ints_only_) ints_.push_back(v.as_int());
  }
  if (use_set_) {
    set_.insert(small_.begin(), small_.end());
    small_.clear();
  }
}

std::string stripped_text(const Value& v) {
  std::string s = v.to_text();
  size_t b = 0, e = s.size();
  while (b < e && _is_blank(s[b])) ++b;
  while (e > b && _is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

CodeMatcher::CodeMatcher(const std::vector<Value>& values) {
  for (const Value& v : values)
    if (!v.is_missing()) codes_.insert(stripped_text(v));
}

bool CodeMatcher::_test(const Value& cell) const {
  if (cell.is_missing()) return false;
  return codes_.contains(stripped_text(cell));
}

bool CodeMatcher::operator()(const Value& cell) {
  if (!cell.is_text()) return _test(cell);
  // Text cells are remembered by id, so a text repeated across rows is stripped only once.
  auto it = memo_.find(cell.id());
  if (it != memo_.end()) return it->second;
  bool hit = _test(cell);
  memo_.emplace(cell.id(), hit);
  return hit;
}

std::vector<uint8_t> qualifying_rows(
    const Table& df, const OrderedMap<std::string, std::vector<Value>>& conditions) {
  std::vector<uint8_t> keep(df.num_rows(), 1);
  for (const auto& [column, values] : conditions) {
    // An absent condition column clears every row, including rows that earlier conditions kept.
    if (!df.has(column)) return std::vector<uint8_t>(df.num_rows(), 0);
    ValueMatcher match(values);
    const Column& c = df.col(column);
    for (size_t r = 0; r < keep.size(); ++r)
      if (keep[r] && !match(c[r])) keep[r] = 0;
  }
  return keep;
}

}  // namespace vorn
