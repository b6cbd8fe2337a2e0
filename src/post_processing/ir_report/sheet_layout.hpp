// The layout of one review sheet: every cell's final value and look, the merged ranges, row
// heights and column widths, computed with the sheet's running row counter before anything is
// written. Rows and columns are numbered from 1 (column 1 is A).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "constants/review_report/report_types.hpp"
#include "core/value.hpp"

namespace vorn {

enum class CellFont : uint8_t { Default, Title, TabTitle, TabDescription, TableDescription };
enum class CellAlign : uint8_t { None, WrapTop, LeftCenter, Center };
enum class CellFill : uint8_t { None, White, Grey };

struct CellStyle {
  CellFont font = CellFont::Default;
  CellAlign align = CellAlign::None;
  CellFill fill = CellFill::None;
  bool thousands = false;  // "#,##0"

  uint32_t key() const {
    return static_cast<uint32_t>(font) | static_cast<uint32_t>(align) << 4 |
           static_cast<uint32_t>(fill) << 8 | static_cast<uint32_t>(thousands) << 12;
  }
};

struct LayoutCell {
  Value value;  // missing: a blank cell
  CellStyle style;
};

struct MergeRange {
  uint32_t row;
  uint16_t first_col, last_col;
};

struct SheetLayout {
  std::string name;
  std::map<std::pair<uint32_t, uint16_t>, LayoutCell> cells;
  std::vector<MergeRange> merges;
  std::map<uint32_t, double> row_heights;
  bool column_widths = false;  // column B 40, columns C to BD 14
  uint16_t max_col = 0;
};

inline constexpr double LABEL_COLUMN_WIDTH = 40;
inline constexpr double VALUE_COLUMN_WIDTH = 14;
inline constexpr uint16_t LAST_WIDE_COLUMN = 56;  // BD

namespace detail {
// Every run of letters begins with a capital and continues in lower case.
std::string title_case(const std::string& text);
}  // namespace detail

// Lays out one tab of the report: the title block, then every table under its description.
SheetLayout layout_report_sheet(const std::string& sheet_name, const ReportTab& sheet_spec);

}  // namespace vorn
