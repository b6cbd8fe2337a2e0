// The columns of the aggregate data file, in file order, with their labels, rounding and text
// transforms.
#pragma once

#include <optional>
#include <string>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace vorn {

struct Precision {
  int default_digits = 0;
  // Condition column -> condition value -> digits, applied to the rows whose condition column
  // holds the value.
  OrderedMap<std::string, OrderedMap<Value, int>> contingent;
};

struct PresentationRule {
  std::string label;
  std::optional<Precision> precision;
  std::string text_transform;  // "" or "range_dash"
};

using PresentationRules = OrderedMap<std::string, PresentationRule>;

// The 65 output columns, in file order.
extern const PresentationRules PRESENTATION_RULES;

}  // namespace vorn
