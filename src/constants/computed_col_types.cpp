/*
 * Row functions for aggregated definitions: row_sum adds the values, giving 0 for none; row_max
 * returns NaN for none.
 */
#include "constants/computed_col_types.hpp"

#include <algorithm>
#include <limits>

namespace vorn {

double row_sum(std::span<const double> values) {
  double s = 0;
  for (double v : values) s += v;
  return s;
}

double row_max(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  return *std::max_element(values.begin(), values.end());
}

}  // namespace vorn
