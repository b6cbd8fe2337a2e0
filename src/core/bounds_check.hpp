// Bounds checks, used in place of lists of allowed codes: a fixed range, or a range whose bounds
// are other columns of the row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/status_codes.hpp"
#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// A bounds check made by static_bounds or cross_bounds.
//  - static: lower <= value <= upper with numeric bounds; callable on a column or one cell.
//  - cross: each bound a column name (a text) read row by row, or a constant; a row also passes
//    when its value or either bound equals one of invalid_codes. Callable on a column with its
//    table only.
enum class BoundsKind : uint8_t { Static, Cross };
inline constexpr std::array<std::string_view, 2> BOUNDS_KIND_NAMES = {"static", "cross"};
namespace detail {
inline std::string_view bounds_kind_name(BoundsKind k) {
  return BOUNDS_KIND_NAMES[static_cast<size_t>(k)];
}
}  // namespace detail

struct BoundsCheck {
  Value lower;
  Value upper;
  BoundsKind kind = BoundsKind::Static;
  std::vector<double> invalid_codes;

  // One boolean per cell of `column`; `table` is required for a cross check.
  std::vector<bool> operator()(const Column& column, const Table* table = nullptr) const;
  // A single cell (static checks only; a cross check throws std::logic_error).
  bool operator()(const Value& cell) const;
};

BoundsCheck static_bounds(double lower, double upper);
BoundsCheck cross_bounds(Value lower_col, Value upper_col,
                         std::vector<double> invalid_codes = {NOT_APPLICABLE_CODE});

}  // namespace vorn
