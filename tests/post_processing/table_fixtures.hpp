// Small helpers to build tables cell by cell in tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/table.hpp"

namespace vorn::testing {

// A table from (column name, cells) pairs, each column typed from its cells.
inline Table make_table(std::vector<std::pair<std::string, std::vector<Value>>> cols) {
  Table t;
  for (auto& [name, cells] : cols) t.set(name, Column::infer(std::move(cells)));
  return t;
}

// The cells of one column as their text forms ("" for missing).
inline std::vector<std::string> texts(const Table& t, const std::string& col) {
  std::vector<std::string> out;
  for (const Value& v : t.col(col).cells()) out.push_back(v.is_missing() ? "" : v.to_text());
  return out;
}

// The cells of one column as numbers written without a fraction when whole ("" for missing,
// the text form for non-numbers).
inline std::vector<std::string> nums(const Table& t, const std::string& col) {
  std::vector<std::string> out;
  for (const Value& v : t.col(col).cells()) {
    if (v.is_missing()) {
      out.emplace_back();
    } else if (v.is_number() &&
               v.number() == static_cast<double>(static_cast<int64_t>(v.number()))) {
      out.push_back(std::to_string(static_cast<int64_t>(v.number())));
    } else {
      out.push_back(v.to_text());
    }
  }
  return out;
}

inline const Value M = Value();

}  // namespace vorn::testing
