#include "aggregator/aggregate_values.hpp"

#include <stdexcept>

namespace vorn::aggregation {

AggFunc agg_func(const std::string& f) {
  if (f == "count") return AggFunc::Count;
  if (f == "sum") return AggFunc::Sum;
  if (f == "mean") return AggFunc::Mean;
  throw std::invalid_argument("Unknown aggregation function: " + f);
}

bool int_sums(const Column& c) {
  return c.dtype == Dtype::Int || c.dtype == Dtype::Bool;
}

Column metric_column(std::vector<Value> cells) {
  bool any_missing = false, all_int = true;
  for (const Value& v : cells) {
    if (v.is_missing())
      any_missing = true;
    else if (!v.is_int())
      all_int = false;
  }
  if (all_int && !any_missing) return Column(std::move(cells), Dtype::Int);
  for (Value& v : cells)
    if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  return Column(std::move(cells), Dtype::Real);
}

}  // namespace vorn::aggregation
