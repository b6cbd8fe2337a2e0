/*
 * Removes rows from named tables by prune conditions. For each driver column, a driver value
 * selects filter columns whose cells must be in an allowed list, and a row whose cell falls
 * outside any of them is marked. pruned_rows builds the marks, _without compacts every column by
 * them, and prune_rows applies both table by table. condition_columns lists the columns the
 * conditions read.
 */
#include "post_processing/pruning.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// A linear equality scan; an empty allowed list admits nothing, so any row that reaches such a
// filter is dropped.
bool _allowed(const Value& v, const AllowedValues& values) {
  for (const Value& a : values)
    if (v == a) return true;
  return false;
}

// The table without the marked rows; its columns are compacted in place.
Table _without(Table t, const std::vector<char>& dropped) {
  Table out;
  size_t kept = 0;
  for (char d : dropped) kept += d ? 0 : 1;
  for (size_t c = 0; c < t.num_cols(); ++c) {
    Column& col = t.col(c);
    const Dtype dtype = col.dtype();
    std::vector<Value> cells = col.take_cells();
    // A write index: kept cells slide down over dropped ones, so each column keeps its row order;
    // `dropped` must be as long as every column.
    size_t w = 0;
    for (size_t r = 0; r < cells.size(); ++r)
      if (!dropped[r]) cells[w++] = cells[r];
    cells.resize(w);
    out.set(t.name(c), Column(std::move(cells), dtype));
  }
  // A table with no columns carries only its row count, so the count is set from the marks
  // instead.
  if (out.num_cols() == 0) out.set_num_rows(kept);
  return out;
}

}  // namespace

std::vector<char> pruned_rows(const Table& table, const TablePruneConditions& conditions) {
  std::vector<char> dropped(table.num_rows(), 0);
  // The drivers are applied in turn and share one mark vector, so a row dropped by one driver is
  // not tested again by a later one.
  for (const auto& [driver_col, by_value] : conditions) {
    if (!table.has(driver_col)) continue;
    // Driver value -> the (filter column, allowed values) pairs the table has.
    using Filters = std::vector<std::pair<const Column*, const AllowedValues*>>;
    absl::flat_hash_map<Value, Filters, ValueHash, ValueKeyEq> checks;
    for (const auto& [driver_value, filters] : by_value) {
      Filters& f = checks[Value(driver_value)];
      // Filter columns the table lacks are left out; a driver value whose filters are all absent
      // maps to an empty list and never drops a row.
      for (const auto& [filter_col, allowed] : filters)
        if (table.has(filter_col)) f.emplace_back(&table.col(filter_col), &allowed);
    }
    const Column& driver = table.col(driver_col);
    // The driver column holds few distinct values: look each one up once.
    absl::flat_hash_map<TextId, const Filters*> by_text;
    for (size_t r = 0; r < driver.size(); ++r) {
      if (dropped[r] || driver[r].is_missing()) continue;
      const Filters* filters = nullptr;
      if (driver[r].is_text()) {
        // The cache is keyed by interned text id: the first row with a given text does the hash
        // lookup, and later rows reuse its result, including a null for values that have no
        // conditions.
        auto [t, fresh] = by_text.try_emplace(driver[r].id(), nullptr);
        if (fresh) {
          auto it = checks.find(driver[r]);
          t->second = it == checks.end() ? nullptr : &it->second;
        }
        filters = t->second;
      } else {
        auto it = checks.find(driver[r]);
        filters = it == checks.end() ? nullptr : &it->second;
      }
      if (!filters) continue;
      // Example: for driver value "X" with filter f allowing 1 and 2, a row with driver "X" and f
      // = 3 is marked; a row with driver "Y" is left.
      for (const auto& [col, allowed] : *filters)
        if (!_allowed((*col)[r], *allowed)) {
          dropped[r] = 1;
          break;
        }
    }
  }
  return dropped;
}

std::vector<std::string> condition_columns(const TablePruneConditions& conditions) {
  std::vector<std::string> out;
  auto add = [&](const std::string& c) {
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (const auto& [driver, by_value] : conditions) {
    add(driver);
    for (const auto& [value, filters] : by_value)
      for (const auto& [filter, allowed] : filters) add(filter);
  }
  return out;
}

TableMap prune_rows(TableMap tables, const PruneConditions& conditions) {
  TableMap out;
  for (auto& [name, table] : tables) {
    auto cond = conditions.find(name);
    if (cond == conditions.end()) throw std::out_of_range("No prune conditions for table " + name);
    std::vector<char> dropped = pruned_rows(table, cond->second);
    // Tables with no marked row are moved through unchanged, which skips rebuilding every column.
    const bool any = std::find(dropped.begin(), dropped.end(), 1) != dropped.end();
    out.insert_or_assign(name, any ? _without(std::move(table), dropped) : std::move(table));
  }
  return out;
}

}  // namespace vorn
