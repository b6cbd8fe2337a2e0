// The types of a derived-column definition, shared by the definition tables and the
// derived-column engine that runs them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "core/value.hpp"

namespace vorn {

// The columns a definition reads: none, a single name, or a list of names.
struct Source {
  enum class Kind : uint8_t { None, Name, List };
  Kind kind = Kind::None;
  std::vector<std::string> names;

  static Source none() { return {}; }
  static Source name(std::string n) { return {Kind::Name, {std::move(n)}}; }
  static Source list(std::vector<std::string> ns) { return {Kind::List, std::move(ns)}; }
};

// One mapping set: `target` is written where `column` holds one of `values`.
struct MappingSet {
  Value target;
  std::string column;
  std::vector<Value> values;
};

// A row function of an "aggregated" definition, applied to the row's source values.
using RowFunction = double (*)(std::span<const double>);
double row_sum(std::span<const double> values);
double row_max(std::span<const double> values);

// A whole-column function of a "derived" definition.
using ColumnFunction = std::function<Column(const Column&)>;

// The transform of a definition, one per engine transform.
enum class TransformType : uint8_t { Flag, QuantileBins, Mapping, Derived, ZeroOut, Aggregated };
inline constexpr std::array<std::string_view, 6> TRANSFORM_TYPE_NAMES = {
    "flag", "quantile_bins", "mapping", "derived", "zero_out", "aggregated"};
// The name shown in the trace; "unknown" for a value outside the enumeration.
inline std::string_view transform_type_name(TransformType t) {
  size_t i = static_cast<size_t>(t);
  return i < TRANSFORM_TYPE_NAMES.size() ? TRANSFORM_TYPE_NAMES[i] : "unknown";
}

// One derived-column definition. Each transform reads only the fields it needs.
struct ComputedColDef {
  TransformType type = TransformType::Flag;
  Source source;
  std::vector<std::string> dependencies;
  OrderedMap<std::string, std::vector<Value>> conditions;
  std::vector<MappingSet> mapping_sets;
  Value default_value = Value(1);
  std::string value_type = "numeric";
  bool or_operator = false;
  bool code_column = false;
  std::string operation;                                                   // "rename" (not read)
  RowFunction row_function = nullptr;                                      // "aggregated"
  std::vector<std::pair<ColumnFunction, std::string>> derived_operations;  // "derived"
  int bins = 5;
  std::optional<int> precision;
  std::vector<std::string> group_vars;
  std::string dataset = "DEFAULT";
  std::string target;  // set by the engine on its working copy
};

// Target column name -> definition, in table order.
using DefinitionSet = OrderedMap<std::string, ComputedColDef>;

// Dataset key ("DEFAULT") -> bin column -> bin key -> range label: the bin map of one cohort.
using CohortBinMap = OrderedMap<std::string, OrderedMap<std::string, BinLabels>>;

}  // namespace vorn
