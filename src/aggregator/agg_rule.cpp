/*
 * Flattens the nested aggregation table into one task record per entry, and turns grouping values
 * into key texts so that bin tuples collapse to one text and equal numbers stored as integer or
 * real share a key.
 */
#include "aggregator/agg_rule.hpp"

#include <cmath>

#include "core/number_text.hpp"

namespace vorn {

std::vector<AggRule> parse_aggregation_map(const AggregationMap& aggregation_map) {
  std::vector<AggRule> rules;
  for (const auto& [tab, domains] : aggregation_map)
    for (const auto& [domain, tasks] : domains)
      for (const auto& [key, def] : tasks) {
        AggRule r;
        r.tab = tab;
        r.domain = domain;
        r.variable = key.variable;
        r.dataset_name = key.df;
        r.func = key.func;
        // A task without fixed dimensions or subgroups keeps empty specs.
        if (def.fixed) r.fixed_spec = *def.fixed;
        if (def.subgroups) r.subgroup_spec = *def.subgroups;
        r.include_zero = def.include_zero;
        r.rename = def.rename;
        rules.push_back(std::move(r));
      }
  return rules;
}

Value normalize_bin_value(const Value& v) {
  if (!v.is_tuple()) return v;
  const auto& parts = v.as_tuple();
  if (parts.size() == 1) return Value::text(parts[0]);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every element but the first, so ("a","b") gives "a|b".
    if (i) joined += '|';
    joined += parts[i];
  }
  return Value::text(joined);
}

Value extract_subgroup_bin(const Value& v) {
  if (!v.is_tuple()) return v;
  const auto& parts = v.as_tuple();
  // An empty tuple has no first bin and gives a missing value.
  return parts.empty() ? Value() : Value::text(parts[0]);
}

Value key_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
      return v;
    case Value::Kind::Int:
    case Value::Kind::Bool:
      return Value::text(format_int(v.as_int()));
    case Value::Kind::Real: {
      double d = v.as_real();
      // Only whole reals below about 9.2e18 in magnitude are cast, which keeps the conversion
      // inside int64: 3.0 gives "3", while 2.5 keeps its real text.
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18)
        return Value::text(format_int(static_cast<int64_t>(d)));
      return Value::text(format_real(d));
    }
    case Value::Kind::Text:
      return v;
    case Value::Kind::Tuple:
      return Value::text(v.to_text());
  }
  return v;
}

}  // namespace vorn
