// Task records of the count aggregation and the value helpers its grouping uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "constants/aggregation_map.hpp"
#include "core/value.hpp"

namespace vorn {

// One task of the count aggregation task table.
struct AggRule {
  std::string tab;           // the tab the task stands under; the dataset column of its rows
  std::string domain;        // section label, not used by the engine
  std::string variable;      // the aggregated column
  std::string dataset_name;  // the analysis dataset read
  AggFunc func = AggFunc::Count;
  FixedSpec fixed_spec;  // empty when the task has no fixed dimensions
  SubgroupSpec subgroup_spec;
  bool include_zero = false;
  std::optional<std::string> rename;

  // The metric column: the stem (rename, else variable), "_" and func.
  std::string output_column() const {
    return rename.value_or(variable) + "_" + std::string(agg_func_name(func));
  }
};

// The tasks of the table in stored order: tabs, domains, tasks.
std::vector<AggRule> parse_aggregation_map(const AggregationMap& aggregation_map);

// A one-element tuple gives its element, a longer tuple its elements joined by "|"; any other
// value is returned unchanged.
Value normalize_bin_value(const Value& v);

// A tuple gives its first element; any other value is returned unchanged.
Value extract_subgroup_bin(const Value& v);

// The text under which a value enters an aggregate key: numbers as integer decimal text (1.0
// gives "1"), texts unchanged. Missing stays missing.
Value key_text(const Value& v);

}  // namespace vorn
