// The quantile cut-point task table: score columns of the admissions datasets whose quintile cut
// points are reported, with their fixed dimensions, filters and constraints.
#pragma once

#include <optional>
#include <string>

#include "constants/aggregation_map.hpp"
#include "core/ordered_map.hpp"
#include "core/types.hpp"

namespace vorn {

// Task key: the score column, the dataset and the number of bins (5).
struct QuantTask {
  std::string variable;
  std::string df;
  int func = 5;
  bool operator==(const QuantTask&) const = default;
};

struct QuantTaskDef {
  FixedSpec fixed;                                 // only the keys are read
  std::optional<SubgroupSpec> subgroups;           // none in every task
  OrderedMap<std::string, ValueList> filters;      // filter column -> values; empty list: skipped
  OrderedMap<std::string, ValueList> constraints;  // column -> allowed values
};

// Dataset -> section -> task key -> definition.
using QuantileMap =
    OrderedMap<std::string, OrderedMap<std::string, OrderedMap<QuantTask, QuantTaskDef>>>;

// The task table, built fresh on every call; each fill code of `blank_status` is appended to its
// cohort's list for the column. `drop_blank` is accepted and not used.
QuantileMap quantile_map(const BlankStatus& blank_status = {}, bool drop_blank = false);

}  // namespace vorn
