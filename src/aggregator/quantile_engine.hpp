// Quintile cut points of the admissions score columns for every combination of the fixed
// dimensions that occurs in a dataset, once per filter column.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "constants/quantile_map.hpp"
#include "core/types.hpp"

namespace vorn {

// One table per dataset of the task table that exists in `df_lookups`, in table order. Columns:
// the engine dimensions (the sorted union of the tasks' fixed keys: credlevel, field, race_eth,
// sex; texts, "Overall" where the combination leaves a dimension open, integer texts for numeric
// dimensions), subgroup_value (integer 1 to 5, -1 for the unknown row), one low/high pair of reals
// per filter value, dataset, subgroup_variable (score + "_5") and subgroup_value_label ("QT1" to
// "QT5", "Unknown"). The datasets are only read.
TableMap run_quantiles(const TableMap& df_lookups, const QuantileMap& quantile_map);

namespace detail {
// The cut points of ascending `sorted` values at 0, 0.2, ..., 1 by linear interpolation between
// order statistics; nullopt for no values.
std::optional<std::array<double, 6>> quintile_cut_points(const std::vector<double>& sorted);
}  // namespace detail

}  // namespace vorn
