// Metric values shared by the count engine's fast and group-by-group paths.
#pragma once

#include <string>
#include <vector>

#include "constants/aggregation_map.hpp"
#include "core/table.hpp"

namespace vorn::aggregation {

// Sums of an integer or boolean column are integers; of any other column reals.
bool int_sums(const Column& c);

// A metric column: Int when every cell is an integer, otherwise Real with integers as reals.
Column metric_column(std::vector<Value> cells);

// An exact sum of integers as a metric cell: an integer while it fits 64 bits, otherwise the
// double nearest to it (the column then holds reals).
Value integer_sum_value(__int128 sum);

// A real sum or mean as a metric cell. Throws std::overflow_error naming the task's column and
// dataset when it is not finite: a figure beyond the range of reals is never written as data.
Value finite_metric(double value, const std::string& variable, const std::string& dataset,
                    AggFunc func);

}  // namespace vorn::aggregation
