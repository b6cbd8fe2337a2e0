// The count aggregation task table: which column of which analysis dataset is counted, summed or
// averaged, broken down by which fixed dimensions and subgroups.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/types.hpp"
#include "core/value.hpp"
#include "core/value_list.hpp"

namespace vorn {

// A subgroup breakdown: plain values for a simple subgroup, tuples of texts (bin first, then the
// values of the constraint dimensions in order) for a composite one.
struct SubgroupDef {
  ValueList values;
  bool composite = false;
  std::vector<std::string> constraints;
};

// Dimension name -> the values to list for it, in order.
using FixedSpec = OrderedMap<std::string, ValueList>;
// Subgroup column -> its definition, in order.
using SubgroupSpec = OrderedMap<std::string, SubgroupDef>;

// What a task computes over each cell's students.
enum class AggFunc : uint8_t { Count, Sum, Mean };
// The name of each function, by enumerator: the suffix of its metric column.
inline constexpr std::array<std::string_view, 3> AGG_FUNC_NAMES = {"count", "sum", "mean"};
inline std::string_view agg_func_name(AggFunc f) {
  return AGG_FUNC_NAMES[static_cast<size_t>(f)];
}

// Task key: the aggregated column, the analysis dataset and the function.
struct AggTask {
  std::string variable;
  std::string df;
  AggFunc func = AggFunc::Count;
  bool operator==(const AggTask&) const = default;
};

struct AggTaskDef {
  std::optional<FixedSpec> fixed;         // none: no fixed dimensions
  std::optional<SubgroupSpec> subgroups;  // none: no subgroups
  bool include_zero = false;
  std::optional<std::string> rename;  // stem of the output column in place of the variable
};

using AggDomain = OrderedMap<AggTask, AggTaskDef>;
// Tab -> domain -> task key -> definition.
using AggregationMap = OrderedMap<std::string, OrderedMap<std::string, AggDomain>>;

// Dataset -> column -> listed values (the sex lists of the four cohorts).
using DefaultVals = OrderedMap<std::string, OrderedMap<std::string, ValueList>>;

// The default lists: UGAdm, UGComp, GRAdm and GRComp each map sex to [0, 1].
DefaultVals default_vals();

// The task table, built fresh on every call. Each fill code of `blank_status` is appended to its
// dataset's list for its column (sex -> -103); enr_ tabs use their cohort's lists.
AggregationMap aggregation_map(const BlankStatus& blank_status = {},
                               const DefaultVals& defaults = default_vals());

// The output column of a task: its stem (rename, else variable), "_" and func.
std::string agg_output_column(const AggTask& task, const AggTaskDef& def);

}  // namespace vorn
