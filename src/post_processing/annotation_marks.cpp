/*
 * Turns the located findings into the marks of the annotated copy of the input workbook. A Marks
 * collector takes each sheet's value findings first, then the business-rule findings, and reads
 * cell values from the input workbook for the texts. It turns the geometry's 1-based sheet rows
 * into the 0-based rows that marks hold. The size check runs before each sheet, block and row, and
 * stops once the list holds more than max_marks, so a caller can tell a cut list by its length.
 */
#include "post_processing/annotation_marks.hpp"

#include <optional>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"

namespace vorn {
namespace {

// A missing value reads "(blank)", so the text never shows an empty value after "Value:".
std::string _shown(const Value& v) {
  return v.is_missing() ? std::string("(blank)") : cell_text(v);
}

// A located cell of a sheet: 0-based row and column.
struct Cell {
  uint32_t row;
  uint32_t col;
};

// The sheet's first header cell, where sheet-wide findings are noted.
Cell _first_header_cell(const SheetGeometry& g) {
  // header_row counts from 1, and 0 maps to row 0 instead of wrapping around: header row 3 gives
  // 0-based row 2 in first_col.
  return {g.header_row > 0 ? g.header_row - 1 : 0, g.first_col};
}

class Marks {
 public:
  Marks(Workbook& input, size_t max_marks) : input_(input), max_(max_marks) {}
  std::vector<CellMark> marks;

  // Strictly greater, so the list may reach max_ + 1 marks, and that is how the caller sees it was
  // cut. Sheet-wide marks and the several marks of one rule row are added without a check, so the
  // list can pass that by more than one.
  bool full() const { return marks.size() > max_; }

  void add(const SheetGeometry& g, Cell cell, std::string text, MarkSeverity severity) {
    marks.push_back({g.sheet, cell.row, cell.col, std::move(text), severity});
  }
  // The cell's value as it holds it, for the text.
  std::string value(const SheetGeometry& g, Cell cell) {
    // cell_ref takes a 1-based row, hence row + 1.
    return _shown(input_.read_stored_cell(g.sheet, cell_ref(cell.col, cell.row + 1)));
  }

  void value_findings(const SheetFindings& sheet) {
    const SheetGeometry& g = sheet.geometry;
    for (const ValueFinding& f : sheet.values) {
      // Negative when the finding's column is not on the sheet. Missing-column and empty-sheet
      // findings are still marked; the other kinds then get no mark.
      int64_t col = g.sheet_col(f.column);
      switch (f.kind) {
        case FindingKind::MissingColumn:
          add(g, _first_header_cell(g), f.finding + ": column " + f.column + ". " + f.what_to_do,
              MarkSeverity::Error);
          break;
        case FindingKind::EmptyWorksheet:
          add(g, _first_header_cell(g), f.finding + ". " + f.what_to_do, MarkSeverity::Error);
          break;
        case FindingKind::EmptyRows:
          // One note per block of rows, at its first cell.
          for (const auto& [first, last] : row_blocks(f.rows)) {
            if (full()) return;
            // sheet_row gives a 1-based row, and - 1 makes it the 0-based row of the mark.
            add(g, {g.sheet_row(first) - 1, g.first_col},
                empty_rows_text(g.sheet_row(first), g.sheet_row(last)), MarkSeverity::Error);
          }
          break;
        case FindingKind::UnexpectedColumn:
          if (col >= 0)
            add(g, {g.header_row - 1, uint32_t(col)},
                f.finding + ": " + f.column + ". " + f.what_to_do, MarkSeverity::Error);
          break;
        default:
          if (col < 0) break;
          for (uint32_t r : f.rows) {
            if (full()) return;
            Cell cell{g.sheet_row(r) - 1, uint32_t(col)};
            const Value v = input_.read_stored_cell(g.sheet, cell_ref(cell.col, cell.row + 1));
            std::string text = f.column + ": " +
                               std::string(plain_finding(f.kind, v.is_missing())) +
                               "\nValue: " + _shown(v);
            if (!f.allowed.empty()) text += "\nAllowed: " + f.allowed;
            // Kinds for which is_note holds are marked as notes, and every other kind as an error.
            add(g, cell, std::move(text),
                is_note(f.kind) ? MarkSeverity::Note : MarkSeverity::Error);
          }
      }
    }
  }

  void rule_findings(const Findings& findings) {
    for (const RuleFinding& f : findings.rules) {
      const SheetFindings* sheet = findings.sheet_of(f.dataset);
      if (!sheet) continue;
      const SheetGeometry& g = sheet->geometry;
      std::vector<std::pair<std::string, int64_t>> involved;
      // Keeps each named column once, and only when it is non-empty and on the sheet. A driver and
      // dependent both named "X" give one entry, and a rule with none of them on the sheet is
      // skipped.
      for (const std::string* name : {&f.driver_column, &f.dependent_column, &f.awarded_column}) {
        bool known = false;
        for (const auto& [n, c] : involved) known |= n == *name;
        if (!name->empty() && !known && g.sheet_col(*name) >= 0)
          involved.emplace_back(*name, g.sheet_col(*name));
      }
      if (involved.empty()) continue;
      for (uint32_t r : f.rows) {
        if (full()) return;
        uint32_t row = g.sheet_row(r) - 1;
        std::string text = "Business rule: " + f.rule + "\nThis row:";
        for (const auto& [name, col] : involved)
          text += " " + name + " = " + value(g, {row, uint32_t(col)}) + ";";
        // Drops the last ';', so two columns read "This row: A = 1; B = 2".
        text.pop_back();
        // Every involved cell of the row gets the same text, so each one shows the whole row's
        // values.
        for (const auto& [name, col] : involved)
          add(g, {row, uint32_t(col)}, text, MarkSeverity::Error);
      }
    }
  }

 private:
  Workbook& input_;
  size_t max_;
};

}  // namespace

std::vector<CellMark> annotation_marks(const Findings& findings, Workbook& input,
                                       size_t max_marks) {
  Marks m(input, max_marks);
  for (const SheetFindings& sheet : findings.sheets) {
    // All value findings come before any rule finding, so a cut list loses rule marks first.
    if (m.full()) break;
    m.value_findings(sheet);
  }
  if (!m.full()) m.rule_findings(findings);
  return std::move(m.marks);
}

}  // namespace vorn
