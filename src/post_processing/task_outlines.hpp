// What the missing-value normaliser reads of the two task tables: per task its dataset, output
// column, fixed dimensions, subgroups or filters, and constraints.
#pragma once

#include <vector>

#include "constants/aggregation_map.hpp"
#include "constants/quantile_map.hpp"
#include "post_processing/missing_values.hpp"

namespace vorn {

std::vector<CountTaskOutline> count_task_outlines(const AggregationMap& tasks);
std::vector<QuantileTaskOutline> quantile_task_outlines(const QuantileMap& tasks);

}  // namespace vorn
