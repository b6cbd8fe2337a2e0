// Results that pass between the pipeline's stages.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The rows an aggregate table leaves out because the output drops them anyway, with what the
// level merge needs to give the kept rows the shape and column types of the whole table: how many
// rows, their keys, and the columns that held a missing cell in them.
struct ElidedRows {
  size_t rows = 0;
  std::vector<std::string> key_names;   // the key columns, in the order of each key's texts
  std::vector<TextId> keys;             // rows x key_names.size() texts, row after row
  std::vector<std::string> missing_in;  // columns with a missing cell among the rows left out
};

// Dataset name -> the rows its aggregate table leaves out (absent: none).
using ElidedMap = OrderedMap<std::string, ElidedRows>;

// Quintile bin labels: cohort -> "DEFAULT" -> bin column -> bin key -> range label.
using BinLabels = OrderedMap<Value, std::string>;
using BinMap = OrderedMap<std::string, OrderedMap<std::string, OrderedMap<std::string, BinLabels>>>;

}  // namespace vorn
