// Exactly rounded sums of doubles: the result is the double nearest the exact sum of the values
// (ties to even), whatever their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// Running exact sum over a list of non-overlapping partials (Shewchuk's algorithm).
class ExactSum {
 public:
  void add(double x);
  // Adds everything another sum has seen.
  void merge(const ExactSum& other);
  // The double nearest the exact sum; 0.0 for no values. Non-finite inputs give their
  // ordinary floating-point sum (inf, -inf or NaN); a sum of finite values that leaves the range
  // of doubles gives inf or -inf (see overflowed()).
  double result() const;
  // True when finite values were added whose running sum left the range of doubles.
  bool overflowed() const { return overflowed_; }

 private:
  std::vector<double> partials_;
  double special_ = 0.0;
  bool has_special_ = false;
  bool overflowed_ = false;
};

namespace detail {
double fsum(const std::vector<double>& values);
}  // namespace detail

// Exact sums as 128-bit integers counting units of 2^exponent: a fast path for lists whose
// values all lie on one binary grid narrow enough for the sum to fit.
struct FixedGrid {
  bool ok = false;
  int exponent = 0;
};

// The grid on which every finite value of `values` (NaN entries are ignored) is an integer and
// the sum of up to `count` of them fits in 126 bits; ok is false when there is none.
FixedGrid fixed_grid_for(const std::vector<double>& values, size_t count);
// The value as an integer number of grid units (the value must lie on the grid).
__int128 to_grid(double x, const FixedGrid& grid);
// The double nearest units * 2^exponent.
double from_grid(__int128 units, const FixedGrid& grid);
// The mean of `count` values whose exact sum is units * 2^exponent: that sum's double divided
// by the count; when the sum is beyond the range of doubles, the mean is still formed (from the
// sum scaled down), so it is finite whenever the values are.
double grid_mean(__int128 units, int64_t count, const FixedGrid& grid);

}  // namespace vorn
