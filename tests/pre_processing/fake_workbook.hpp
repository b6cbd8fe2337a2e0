// An in-memory workbook for tests: sheets given as rows of cells, read with the reading rules
// that the checks rely on (header names, "Unnamed: N", ".1" suffixes for repeated names, blank
// rows kept up to the last row with a value, or a row limit's full length unless the sheet ends
// earlier, column typing).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"

namespace vorn::load_testing {

using Rows = std::vector<std::vector<Value>>;

class FakeWorkbook : public Workbook {
 public:
  // `rows` start at sheet row 1; each row starts at column A.
  FakeWorkbook& add_sheet(const std::string& name, Rows rows) {
    names_.push_back(name);
    sheets_[name] = std::move(rows);
    return *this;
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Table read_table(std::string_view sheet, const BlockSpec& spec) override {
    reads.emplace_back(sheet);
    const Rows& rows = _sheet(sheet);
    size_t header = static_cast<size_t>(spec.header_row - 1);
    size_t first = static_cast<size_t>(spec.first_col);
    size_t last = 0;  // one past the last column read
    if (spec.last_col >= 0) {
      last = static_cast<size_t>(spec.last_col) + 1;
    } else {
      for (size_t r = header; r < rows.size(); ++r)
        for (size_t c = first; c < rows[r].size(); ++c)
          if (!rows[r][c].is_missing()) last = std::max(last, c + 1);
    }
    size_t end = header + 1;  // one past the last data row with a value
    for (size_t r = header + 1; r < rows.size(); ++r)
      for (size_t c = first; c < last; ++c)
        if (!_cell(rows, r, c).is_missing()) end = r + 1;
    if (spec.max_rows >= 0) {
      // A limited block keeps its blank rows up to the sheet's last row with any value.
      size_t sheet_end = 0;
      for (size_t r = 0; r < rows.size(); ++r)
        for (const Value& v : rows[r])
          if (!v.is_missing()) sheet_end = r + 1;
      end = std::min(std::max(end, sheet_end), header + 1 + static_cast<size_t>(spec.max_rows));
    }

    Table t;
    t.set_num_rows(end > header + 1 ? end - header - 1 : 0);
    std::map<std::string, int> seen;
    for (size_t c = first; c < last; ++c) {
      Value h = _cell(rows, header, c);
      std::string name = h.is_missing() ? "Unnamed: " + std::to_string(c) : h.to_text();
      int n = seen[name]++;
      if (n > 0) name += "." + std::to_string(n);
      std::vector<Value> cells;
      for (size_t r = header + 1; r < end; ++r) cells.push_back(_cell(rows, r, c));
      t.set(name, Column::infer(std::move(cells)));
    }
    return t;
  }

  Value read_cell(std::string_view sheet, std::string_view ref) override {
    const Rows& rows = _sheet(sheet);
    size_t col = 0, k = 0;
    while (k < ref.size() && ref[k] >= 'A' && ref[k] <= 'Z') col = col * 26 + (ref[k++] - 'A' + 1);
    size_t row = std::stoul(std::string(ref.substr(k)));
    return _cell(rows, row - 1, col - 1);
  }

  std::vector<std::string> reads;  // sheets read by read_table, in order

 private:
  const Rows& _sheet(std::string_view name) const {
    auto it = sheets_.find(std::string(name));
    if (it == sheets_.end()) throw WorkbookError("no sheet " + std::string(name));
    return it->second;
  }
  static Value _cell(const Rows& rows, size_t r, size_t c) {
    if (r >= rows.size() || c >= rows[r].size()) return Value();
    return rows[r][c];
  }

  std::vector<std::string> names_;
  std::map<std::string, Rows> sheets_;
};

}  // namespace vorn::load_testing
