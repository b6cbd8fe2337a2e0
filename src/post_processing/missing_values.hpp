// Status codes for the missing metric cells of the merged tables: 0 or -99 where the metric is
// reported for the row's breakdown but has no value, -7 where no value is expected.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "constants/output_schema.hpp"
#include "core/ordered_map.hpp"
#include "core/table.hpp"

namespace vorn {

// What the normaliser reads of one count task: its dataset, output column and the names of its
// fixed dimensions and subgroups (the values are never read).
struct CountTaskOutline {
  std::string dataset;
  std::string column;  // stem (rename or variable), "_", func
  std::vector<std::string> fixed;
  std::vector<std::string> subgroups;
};

// What the normaliser reads of one quantile task.
struct QuantileTaskOutline {
  std::string dataset;
  std::string rule;  // variable, "_", func (for example "sat_math_5")
  std::vector<std::string> fixed;
  std::vector<std::string> filters;  // filter column names, in order
  OrderedMap<std::string, std::vector<Value>> constraints;
};

struct EligibilityRule {
  // (output column, fixed dimension names), in task order.
  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  // Dimension -> allowed values (quantile rules only).
  OrderedMap<std::string, std::vector<Value>> constraints;
};

// Level -> rule name -> entry.
using Eligibility = OrderedMap<std::string, OrderedMap<std::string, EligibilityRule>>;

namespace detail {
// The level of a dataset: its name without "Adm", "enr_" and "Comp".
std::string dataset_level(const std::string& dataset);
}  // namespace detail

// The eligibility map of the count tasks (rules: subgroup names and "Overall").
Eligibility fill_eligibility(const std::vector<CountTaskOutline>& tasks,
                             const std::vector<std::string>& available_tabs);
// The eligibility map of the quantile tasks (rules: variable + "_5").
Eligibility fill_eligibility(const std::vector<QuantileTaskOutline>& tasks,
                             const std::vector<std::string>& available_tabs);

// A copy of `df` with its missing metric cells set to 0, -99 or -7. `agg_type` is "counts" or
// "quantiles"; in quantiles mode the subgroup names are recoded through `recode_map` and a run
// without any admissions dataset returns the copy unchanged. The columns are filled on up to
// `threads` threads.
Table normalize_cross_dataset_missing(Table df, const std::string& agg_type,
                                      const Eligibility& eligibility,
                                      const std::vector<std::string>& available_tabs,
                                      const KeyRecodes& recode_map = KEY_RECODES,
                                      const std::vector<std::string>& key_cols = KEY_COLS,
                                      size_t threads = 1);

}  // namespace vorn
