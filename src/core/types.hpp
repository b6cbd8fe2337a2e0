// Results that pass between the pipeline's stages.
#pragma once

#include <optional>
#include <string>

#include "core/bounds_check.hpp"
#include "core/ordered_map.hpp"
#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// Allowed codes of one column: code -> label (integer codes; texts for cip4), and optionally a
// range check ("alt") under which a cell is also valid.
struct ValueSet {
  OrderedMap<Value, std::string> labels;
  std::optional<BoundsCheck> alt;
};

// The year-filtered codebook: dataset -> column -> allowed codes.
using Codebook = OrderedMap<std::string, OrderedMap<std::string, ValueSet>>;

// Dataset name -> table (raw_lookup, df_lookups, agg_file, quants).
using TableMap = OrderedMap<std::string, Table>;

// Dataset name -> blank-fill map (empty, or "sex" -> -103).
using BlankStatus = OrderedMap<std::string, OrderedMap<std::string, Value>>;

// Quintile bin labels: cohort -> "DEFAULT" -> bin column -> bin key -> range label.
using BinLabels = OrderedMap<Value, std::string>;
using BinMap = OrderedMap<std::string, OrderedMap<std::string, OrderedMap<std::string, BinLabels>>>;

}  // namespace vorn
