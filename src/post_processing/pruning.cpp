#include "post_processing/pruning.hpp"

#include <stdexcept>
#include <vector>

namespace vorn {
namespace {

bool _allowed(const Value& v, const AllowedValues& values) {
  for (const Value& a : values)
    if (v == a) return true;
  return false;
}

}  // namespace

TableMap prune_rows(const TableMap& tables, const PruneConditions& conditions) {
  TableMap out;
  for (const auto& [name, table] : tables) {
    auto cond = conditions.find(name);
    if (cond == conditions.end()) throw std::out_of_range("No prune conditions for table " + name);
    std::vector<char> dropped(table.num_rows(), 0);
    bool any = false;
    for (const auto& [driver_col, by_value] : cond->second) {
      if (!table.has(driver_col)) continue;
      const Column& driver = table.col(driver_col);
      for (const auto& [driver_value, filters] : by_value) {
        for (const auto& [filter_col, allowed] : filters) {
          if (!table.has(filter_col)) continue;
          const Column& filter = table.col(filter_col);
          for (size_t r = 0; r < driver.size(); ++r)
            if (!dropped[r] && driver[r] == driver_value && !_allowed(filter[r], allowed)) {
              dropped[r] = 1;
              any = true;
            }
        }
      }
    }
    if (!any) {
      out.insert_or_assign(name, table);
      continue;
    }
    std::vector<size_t> keep;
    for (size_t r = 0; r < dropped.size(); ++r)
      if (!dropped[r]) keep.push_back(r);
    out.insert_or_assign(name, table.take_rows(keep));
  }
  return out;
}

}  // namespace vorn
