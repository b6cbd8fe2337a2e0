/*
 * Builds the count engine's metric cells. Exact integer sums held in 128 bits become integers
 * while they fit int64, and otherwise the nearest double. Real sums or means must be finite, or
 * the task stops with an overflow_error.
 */
#include "aggregator/aggregate_values.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace vorn::aggregation {

bool int_sums(const Column& c) {
  return c.dtype() == Dtype::Int || c.dtype() == Dtype::Bool;
}

Column metric_column(std::vector<Value> cells) {
  return Column::numeric(std::move(cells));
}

Value integer_sum_value(__int128 sum) {
  constexpr __int128 LOW = std::numeric_limits<int64_t>::min();
  constexpr __int128 HIGH = std::numeric_limits<int64_t>::max();
  // Adding INT64_MAX to itself gives about 1.8e19, which is above HIGH and so comes back as a
  // real.
  if (sum >= LOW && sum <= HIGH) return Value::integer(static_cast<int64_t>(sum));
  // The conversion rounds to nearest, ties to even: the double nearest the exact sum.
  return Value::real(static_cast<double>(sum));
}

Value finite_metric(double value, const std::string& variable, const std::string& dataset,
                    AggFunc func) {
  // NaN and either infinity fail isfinite and fall through to the throw.
  if (std::isfinite(value)) return Value::real(value);
  throw std::overflow_error("Cannot aggregate '" + variable + "' in " + dataset + ": its " +
                            std::string(agg_func_name(func)) +
                            " is beyond the largest real number (about 1.8e308). Please check "
                            "the amounts in this column.");
}

}  // namespace vorn::aggregation
