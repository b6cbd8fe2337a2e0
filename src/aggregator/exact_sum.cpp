#include "aggregator/exact_sum.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace vorn {

void ExactSum::add(double x) {
  if (!std::isfinite(x)) {
    special_ += x;
    has_special_ = true;
    return;
  }
  size_t i = 0;
  for (double y : partials_) {
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    double hi = x + y;
    if (!std::isfinite(hi)) {
      // The exact sum no longer fits a double: it is carried on as an infinity of its sign.
      overflowed_ = true;
      special_ += hi;
      has_special_ = true;
      return;
    }
    double lo = y - (hi - x);
    if (lo != 0.0) partials_[i++] = lo;
    x = hi;
  }
  partials_.resize(i);
  partials_.push_back(x);
}

void ExactSum::merge(const ExactSum& other) {
  for (double p : other.partials_) add(p);
  if (other.has_special_) {
    special_ += other.special_;
    has_special_ = true;
  }
  overflowed_ = overflowed_ || other.overflowed_;
}

double ExactSum::result() const {
  if (has_special_) return special_;
  size_t n = partials_.size();
  double hi = 0.0;
  if (n == 0) return hi;
  double lo = 0.0;
  hi = partials_[--n];
  while (n > 0) {
    double x = hi;
    double y = partials_[--n];
    hi = x + y;
    double yr = hi - x;
    lo = y - yr;
    if (lo != 0.0) break;
  }
  // Half-way cases: make the rounding of hi + lo follow the sign of the remaining partials.
  if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
    double y = lo * 2.0;
    double x = hi + y;
    double yr = x - hi;
    if (y == yr) hi = x;
  }
  return hi;
}

namespace detail {
double fsum(const std::vector<double>& values) {
  ExactSum s;
  for (double v : values) s.add(v);
  return s.result();
}
}  // namespace detail

namespace {

// x = mant * 2^exp with an integer mantissa; x must be finite and non-zero.
void _decompose(double x, uint64_t& mant, int& exp) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int field = static_cast<int>((bits >> 52) & 0x7ff);
  mant = bits & ((uint64_t{1} << 52) - 1);
  if (field == 0) {
    exp = -1074;
  } else {
    mant |= uint64_t{1} << 52;
    exp = field - 1075;
  }
}

}  // namespace

FixedGrid fixed_grid_for(const std::vector<double>& values, size_t count) {
  int low = 1 << 20, top = -(1 << 20);
  for (double x : values) {
    if (std::isnan(x) || x == 0.0) continue;
    if (!std::isfinite(x)) return {};
    uint64_t mant;
    int exp;
    _decompose(x, mant, exp);
    low = std::min(low, exp + std::countr_zero(mant));
    top = std::max(top, exp + 64 - std::countl_zero(mant));
  }
  if (low > top) return {true, 0};
  int growth = 64 - std::countl_zero(static_cast<uint64_t>(count) + 1);
  // The grid must keep results out of the subnormal range, where the final scaling would round.
  if (top - low + growth > 125 || low < -960) return {};
  return {true, low};
}

__int128 to_grid(double x, const FixedGrid& grid) {
  if (x == 0.0) return 0;
  uint64_t mant;
  int exp;
  _decompose(x, mant, exp);
  // Bits below the grid are zeros, so a right shift drops nothing.
  int shift = exp - grid.exponent;
  __int128 units =
      shift >= 0 ? static_cast<__int128>(mant) << shift : static_cast<__int128>(mant >> -shift);
  return x < 0 ? -units : units;
}

double from_grid(__int128 units, const FixedGrid& grid) {
  // The conversion of a 128-bit integer rounds to nearest, ties to even; scaling by a power of
  // two is then exact.
  return std::ldexp(static_cast<double>(units), grid.exponent);
}

double grid_mean(__int128 units, int64_t count, const FixedGrid& grid) {
  const double n = static_cast<double>(count);
  const double sum = from_grid(units, grid);
  if (std::isfinite(sum)) return sum / n;
  // Scaling by a power of two is exact, so only the conversion and the division round.
  return std::ldexp(static_cast<double>(units) / n, grid.exponent);
}

}  // namespace vorn
