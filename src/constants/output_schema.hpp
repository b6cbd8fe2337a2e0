// Shared tables of the output assembly: key columns, levels, subgroup recodes, prune conditions
// and the label recode map.
#pragma once

#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/types.hpp"
#include "core/value.hpp"

namespace vorn {

// The four fixed dimensions, in order.
extern const std::vector<std::string> ALL_FIXED_DIMS;
// The six columns that identify a row within a level.
extern const std::vector<std::string> KEY_COLS;
// Level -> its datasets, in order.
using MergeMap = OrderedMap<std::string, std::vector<std::string>>;
extern const MergeMap MERGE_MAP;
// Column -> (count subgroup -> quantile subgroup); only `subgroup_variable` is listed.
using KeyRecodes = OrderedMap<std::string, OrderedMap<std::string, std::string>>;
extern const KeyRecodes KEY_RECODES;

// Prune conditions: table -> driver column -> driver value -> filter column -> allowed values.
using AllowedValues = std::vector<Value>;
using FilterMap = OrderedMap<std::string, AllowedValues>;
using PruneConditions =
    OrderedMap<std::string, OrderedMap<std::string, OrderedMap<std::string, FilterMap>>>;
extern const PruneConditions CONDITIONS;

// A value mapping of a recode: key (integer, text or tuple) -> label.
using ValueMapping = OrderedMap<Value, std::string>;

enum class RecodeType { Contingent, Column };

// One recode specification. "contingent": rules is condition column -> condition value -> mapping,
// applied to `target_col` (source: the target cell, or `fall_back` where the target is blank).
// "column": rules is column -> mapping (the inner key is unused and left empty).
struct RecodeSpec {
  int recode_order = 0;
  RecodeType type = RecodeType::Column;
  std::string target_col;
  std::string fall_back;
  OrderedMap<std::string, OrderedMap<Value, ValueMapping>> contingent_rules;
  OrderedMap<std::string, ValueMapping> column_rules;
};

// Level ("UG", "GR", "ALL") -> recode specifications.
using RecodeMap = OrderedMap<std::string, std::vector<RecodeSpec>>;

// Entries a "column" recode adds to its mapping for a column of that name.
extern const OrderedMap<std::string, ValueMapping> EXTEND_RECODES;
// Readable names of the subgroup variables (level "ALL").
extern const ValueMapping SUBGROUP_VARIABLE_NAMES;
// Graduate credential level names.
extern const ValueMapping GR_CREDLEVEL_NAMES;

// The recode map from the quintile bin labels and the year's codebook.
RecodeMap output_recodes(const BinMap& bin_map, const Codebook& codebook);

}  // namespace vorn
