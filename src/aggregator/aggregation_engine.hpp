// The count aggregation engine: template-first counts, sums and means of the analysis datasets,
// driven by the count task table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aggregator/agg_rule.hpp"
#include "aggregator/template_expansion.hpp"
#include "constants/aggregation_map.hpp"
#include "core/table.hpp"
#include "core/types.hpp"

namespace vorn {

namespace detail {
// race_eth, sex, field, credlevel: the dimensions every aggregate table carries.
const std::vector<std::string>& default_fixed_dims();
}  // namespace detail

// One aggregate table per analysis dataset for which a task ran, in the order of its first task.
// Columns: dataset, the dimensions (all_fixed_dims order), subgroup_variable, subgroup_value
// (texts, "Overall" where not broken down), subgroup_value_label (the listed value: an integer, a
// tuple of texts, or "Overall"), then one metric column per task in task order. Rows are every
// promised breakdown, ordered by the key texts with "Overall" sorting as "-101".
//
// `all_fixed_dims` null: detail::default_fixed_dims().
// Changes `df_lookup` in place: task variables holding non-numeric cells are read as numbers.
TableMap run_aggregation(TableMap& df_lookup, const AggregationMap& aggregation_map,
                         const std::vector<std::string>* all_fixed_dims = nullptr);

// Rows the output drops anyway, told by key columns alone: `reads` names the key columns the
// decision reads (dimensions, subgroup_variable, subgroup_value); `drops` marks the rows to drop
// of a table holding just those columns, as texts.
struct EarlyDrop {
  std::vector<std::string> reads;
  std::function<std::vector<char>(const Table&)> drops;
};

// run_aggregation, leaving out of each table the rows `early` drops: their metrics are still
// computed (a failure is the same), but only the kept rows are built. Each column keeps the type
// it has in the whole table, and `elided` receives, per table with rows left out, what the level
// merge needs to give the rest the shape of the whole table. A table whose template repeats a
// key, or a decision that reads another column, leaves out nothing.
TableMap run_aggregation(TableMap& df_lookup, const AggregationMap& aggregation_map,
                         const EarlyDrop& early, ElidedMap& elided);

// The numeric reading, in place, of every task variable of `rules` that is a column of a table
// of `df_lookup` and holds a cell that is neither a number, a boolean nor missing.
void coerce_task_variables(TableMap& df_lookup, const std::vector<AggRule>& rules);

// The aggregates of one task, computed group by group: columns dataset (the task's tab), the
// dimensions, subgroup_variable, subgroup_value and the task's variable; -101 where a row does
// not break down. Keys keep their cell values (not texts).
Table _aggregate_for_rule(const Table& df, const AggRule& rule,
                          const std::vector<std::string>& all_fixed_dims);

// How run_aggregation computes the metrics: the fast path, or group by group through
// _aggregate_for_rule for every task (kept to check the fast path against).
enum class AggregationPath { Fast, Reference };
TableMap run_aggregation_with(TableMap& df_lookup, const AggregationMap& aggregation_map,
                              const std::vector<std::string>& all_fixed_dims, AggregationPath path,
                              const EarlyDrop* early = nullptr, ElidedMap* elided = nullptr);

}  // namespace vorn
