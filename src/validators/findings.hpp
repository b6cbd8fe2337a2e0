// Findings of the value checks and the business rules, located on the input sheets: which
// cells break which check, so that the institution can go straight to each one.
//
// Locations are not stored per cell. A loaded cohort table keeps the geometry of its block
// (sheet, header row, first column, column names in sheet order): table row i is sheet row
// header_row + 1 + i and table column j is sheet column first_col + j, because the reader keeps
// blank rows as rows of missing cells and places every cell by its column. A finding then holds
// only the table rows of its cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "constants/logic.hpp"
#include "core/types.hpp"
#include "core/value.hpp"

namespace vorn {

struct Violation;

// Where a loaded table lies on its sheet.
struct SheetGeometry {
  std::string sheet;
  uint32_t header_row = 1;           // 1-based sheet row of the column names
  uint32_t first_col = 0;            // 0-based sheet column of the first table column
  std::vector<std::string> columns;  // the table's column names as read, in sheet order

  // 1-based sheet row of a table row.
  uint32_t sheet_row(size_t table_row) const {
    return header_row + 1 + static_cast<uint32_t>(table_row);
  }
  // 0-based sheet column of a named table column, or -1 when the table has no such column.
  int64_t sheet_col(std::string_view name) const;
};

enum class FindingKind : uint8_t {
  InvalidValue,      // a cell of a codes-only column holding no code of the year
  OutOfRange,        // a cell of a column with a range of numbers holding none of them
  BlankValue,        // a blank cell where a value is required
  BlankFilled,       // a blank cell filled with a code; a note, the run goes on
  NonNumericId,      // a student ID that is not a number
  DuplicateId,       // a student ID that occurs in more than one row
  UnexpectedColumn,  // located at the column's header cell
  MissingColumn,     // located at the sheet only
  EmptyWorksheet,    // located at the sheet only
  EmptyRows,         // rows without a value in any cell, listed once per block of them
};

// True for findings that do not stop the run.
bool is_note(FindingKind kind);

// What a finding of `kind` is, in a few plain words ("Column missing"); `blank` for a blank cell.
std::string_view plain_finding(FindingKind kind, bool blank = false);

// Consecutive table rows as blocks (first, last), from rows in ascending order.
std::vector<std::pair<uint32_t, uint32_t>> row_blocks(const std::vector<uint32_t>& rows);

// What the user reads for a block of empty sheet rows: "Empty rows 418-422: delete them, or fill
// in the students", or "Empty row 418: ..." for a single row.
std::string empty_rows_text(uint32_t first_sheet_row, uint32_t last_sheet_row);

// A cell's value as a spreadsheet shows it: whole numbers without a decimal point, booleans as
// TRUE and FALSE, missing as the empty text.
std::string cell_text(const Value& v);

// One value-check finding of one column with the table rows of its cells, ascending.
struct ValueFinding {
  FindingKind kind = FindingKind::InvalidValue;
  std::string column;      // the column key or the sheet's column name; "All columns" for a sheet
  std::string finding;     // what was found, as the review reports it
  std::string what_to_do;  // the review's resolution
  std::string allowed;     // what the column accepts, briefly
  std::vector<uint32_t> rows;
};

// The value-check findings of one loaded cohort sheet.
struct SheetFindings {
  std::string dataset;
  SheetGeometry geometry;
  std::vector<ValueFinding> values;
};

// One violated rule of one dependent column, with the violating table rows, ascending.
struct RuleFinding {
  std::string dataset;
  std::string driver_column;
  Value driver_value;  // a code, or the text "any"
  std::string dependent_column;
  std::string awarded_column;  // received-exceeds-awarded rules: the awarded column; else empty
  std::string rule;            // the rule's message
  std::string finding;         // what breaks the rule, in a few plain words
  std::vector<uint32_t> rows;
};

// Everything located in one run.
struct Findings {
  bool checked = false;  // the value checks have run (only then is there anything to write)
  std::vector<SheetFindings> sheets;
  std::vector<RuleFinding> rules;

  const SheetFindings* sheet_of(std::string_view dataset) const;
};

// What a codebook column accepts, briefly: its codes with their labels (shortened when long),
// and the range when it has one.
std::string allowed_text(const ValueSet& rules);

// The rule violations with their rows, and the awarded column of received-exceeds-awarded rules
// (the upper bound column of a cross bounds check) taken from the rule table.
std::vector<RuleFinding> locate_violations(const std::vector<Violation>& violations,
                                           const LogicRules& rules);

}  // namespace vorn
