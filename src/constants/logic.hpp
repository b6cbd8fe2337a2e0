// The business rules of internal consistency: for each dataset, where a driver column holds a
// given value (or on every row, for the driver value "any"), what each dependent column must hold.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "utils/builders.hpp"

namespace vorn {

// The driver value that selects every row.
inline constexpr const char* ANY_ROW = "any";

// What one dependent column must hold: one of a list of codes, or pass a bounds check.
struct Requirement {
  std::vector<Value> codes;
  std::optional<BoundsCheck> bounds;

  Requirement() = default;
  Requirement(std::initializer_list<Value> allowed) : codes(allowed) {}
  Requirement(BoundsCheck check) : bounds(std::move(check)) {}

  bool is_bounds() const { return bounds.has_value(); }
};

// A rule: dependent column -> requirement, in order, and the rule's message. A rule without a
// message reports "Rule for {driver_col}={driver_val}".
struct Rule {
  OrderedMap<std::string, Requirement> dependents;
  std::optional<std::string> msg;
};

// Driver value (a code, or the text "any") -> rule.
using DriverRules = OrderedMap<Value, Rule>;
// Dataset -> driver column -> driver value -> rule.
using LogicRules = OrderedMap<std::string, OrderedMap<std::string, DriverRules>>;

// The rule table. Datasets without rules (the completer cohorts) have no entry.
const LogicRules& logic_rules();

}  // namespace vorn
