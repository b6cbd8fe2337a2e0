/*
 * Applies the checks the header describes: a static check compares each cell, read as a number,
 * with two fixed bounds; a cross check reads both bounds row by row from the table and also passes
 * rows that carry an invalid code. The column forms return one flag per cell.
 */
#include "core/bounds_check.hpp"

#include <stdexcept>

namespace vorn {
namespace {

bool _in_range(double v, double lo, double hi) {
  return lo <= v && v <= hi;
}

// A bound of a cross check for one row: the named column's cell read as a number, or the constant.
double _bound_at(const Value& bound, const Table& table, size_t row) {
  // A text bound is a column name, so the bound of row r is that column's cell r converted to a
  // number; a name absent from the table makes col() throw std::out_of_range.
  if (bound.is_text()) return table.col(bound.as_text())[row].to_number().number();
  return bound.to_number().number();
}

}  // namespace

std::vector<bool> BoundsCheck::operator()(const Column& column, const Table* table) const {
  std::vector<bool> out(column.size(), false);
  if (kind == BoundsKind::Static) {
    for (size_t r = 0; r < column.size(); ++r) out[r] = (*this)(column[r]);
    return out;
  }
  if (!table) throw std::logic_error("a cross bounds check needs the table of its column");
  auto is_invalid_code = [&](double x) {
    for (double c : invalid_codes)
      if (x == c) return true;
    return false;
  };
  for (size_t r = 0; r < column.size(); ++r) {
    double v = column[r].to_number().number();
    double lo = _bound_at(lower, *table, r);
    double hi = _bound_at(upper, *table, r);
    // With the default codes, a row whose bound column holds NOT_APPLICABLE_CODE passes whatever
    // its value.
    out[r] =
        _in_range(v, lo, hi) || is_invalid_code(v) || is_invalid_code(lo) || is_invalid_code(hi);
  }
  return out;
}

bool BoundsCheck::operator()(const Value& cell) const {
  if (kind != BoundsKind::Static)
    throw std::logic_error("a cross bounds check needs a column and its table");
  Value n = cell.to_number();
  if (n.is_missing()) return false;
  return _in_range(n.number(), lower.number(), upper.number());
}

BoundsCheck static_bounds(double lower, double upper) {
  BoundsCheck b;
  b.lower = Value(lower);
  b.upper = Value(upper);
  b.kind = BoundsKind::Static;
  return b;
}

BoundsCheck cross_bounds(Value lower_col, Value upper_col, std::vector<double> invalid_codes) {
  BoundsCheck b;
  b.lower = std::move(lower_col);
  b.upper = std::move(upper_col);
  b.kind = BoundsKind::Cross;
  b.invalid_codes = std::move(invalid_codes);
  return b;
}

}  // namespace vorn
