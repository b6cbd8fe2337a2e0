// The cohort datasets' columns with their labels, and the type registry applied when a cohort
// sheet is loaded.
#pragma once

#include <string>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace vorn {

// Dataset -> column key -> label, columns in worksheet order ("stu_id" first).
using ColumnLabels = OrderedMap<std::string, OrderedMap<std::string, std::string>>;

// A conversion applied to every cell of a registered column.
using CellConversion = Value (*)(const Value&);

// Dataset -> column -> conversion.
using TypeRegistry = OrderedMap<std::string, OrderedMap<std::string, CellConversion>>;

// The columns of UGAdm, UGComp, GRAdm and GRComp with their labels.
const ColumnLabels& columns();

// The type registry: in GRAdm, cip4 is normalised to "NN.NN" text.
const TypeRegistry& col_types();

}  // namespace vorn
