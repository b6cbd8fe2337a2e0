// Test support: reads what a person sees in a workbook (cell values, resolved cell styles,
// merged ranges, row heights, column widths) so that two workbooks can be compared cell by cell
// whatever library wrote them.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

struct CellFacts {
  // "" for a blank cell; a number in shortest round-trip form prefixed with "#"; text as is.
  std::string value;
  std::string font_name;
  double font_size = 0;
  bool bold = false;
  bool italic = false;
  std::string font_color;    // "theme:N", "rgb:RRGGBB" or "" when the font names none
  std::string fill_pattern;  // "none", "solid", ...
  std::string fill_color;    // RRGGBB of the foreground colour, "" when none
  std::string fill_bg;       // RRGGBB of a solid fill's background colour, "" when none
  std::string h_align;       // "" when not set
  std::string v_align;       // "" when not set
  bool wrap = false;
  std::string num_format;  // format code, "General" by default

  bool operator==(const CellFacts&) const = default;
  std::string describe() const;
};

struct SheetFacts {
  std::string name;
  // (row, column), both from 1.
  std::map<std::pair<int, int>, CellFacts> cells;
  std::set<std::string> merges;  // "B1:D1"
  std::map<int, double> row_heights;
  std::map<int, double> col_widths;
  CellFacts default_cell;  // the look of a cell that the sheet does not hold
};

struct WorkbookFacts {
  std::vector<SheetFacts> sheets;
};

// Reads a workbook; throws std::runtime_error when it cannot.
WorkbookFacts inspect_xlsx(const std::string& path);

// "B12" style name of a cell.
std::string cell_name(int row, int col);

// Differences between two workbooks, one line each; cells for which `skip(sheet, row, col)`
// holds are not compared. An absent cell compares as the sheet's default cell.
std::vector<std::string> compare_workbooks(
    const WorkbookFacts& actual, const WorkbookFacts& expected,
    const std::function<bool(const std::string&, int, int)>& skip = nullptr);

// The whole text of one part of the zip package (for example "xl/workbook.xml").
std::string read_zip_entry(const std::string& path, const std::string& entry);

}  // namespace vorn::testing
