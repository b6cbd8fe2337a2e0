// Metric values shared by the count engine's fast and group-by-group paths.
#pragma once

#include <string>
#include <vector>

#include "core/table.hpp"

namespace vorn::aggregation {

enum class AggFunc { Count, Sum, Mean };

// "count", "sum" or "mean"; anything else throws std::invalid_argument.
AggFunc agg_func(const std::string& f);

// Sums of an integer or boolean column are integers; of any other column reals.
bool int_sums(const Column& c);

// A metric column: Int when every cell is an integer, otherwise Real with integers as reals.
Column metric_column(std::vector<Value> cells);

}  // namespace vorn::aggregation
