// Quantiles by linear interpolation between order statistics, computed literally in double
// arithmetic: h = (N - 1) * p, f = floor(h), x_f + (h - f) * (x_(f+1) - x_f), and the largest
// value when f is the last position. Both the quintile bins and the cut points use it, so their
// last bits agree.
#pragma once

#include <cmath>
#include <vector>

namespace vorn {

// `sorted` is ascending and not empty; 0 <= p <= 1.
inline double interpolated_quantile(const std::vector<double>& sorted, double p) {
  const size_t last = sorted.size() - 1;
  double h = static_cast<double>(last) * p;
  double f = std::floor(h);
  size_t i = static_cast<size_t>(f);
  if (i >= last) return sorted[last];
  return sorted[i] + (h - f) * (sorted[i + 1] - sorted[i]);
}

}  // namespace vorn
