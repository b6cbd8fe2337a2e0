// The findings of a small hand-built cohort sheet as a user reads them: empty rows (one holding
// only a stray space among them) listed once per block, cells shown as they hold their values,
// plain-word findings, the marks of the annotated copy, the console summary and how the
// findings workbook prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../io/xlsx_test_util.hpp"
#include "../support/xlsx_inspect.hpp"
#include "constants/values.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "post_processing/annotation_marks.hpp"
#include "post_processing/findings_workbook.hpp"
#include "pre_processing/load_transform.hpp"

namespace vorn {
namespace {

const char* const YEAR = "2019-20";
const char* const SHEET = "Template_UGAdm_1920";

std::string text_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text +
         "</t></is></c>";
}
std::string number_cell(const std::string& ref, int x) {
  return "<c r=\"" + ref + "\"><v>" + std::to_string(x) + "</v></c>";
}
std::string row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

// Header in row 4 (stu_id, race_eth, sex); row 6 holds a code of no year and the text NA, rows
// 7-8 are blank, row 10 holds only a space, row 11 is a student again.
std::string fixture() {
  std::string xml =
      row(4, text_cell("A4", "stu_id") + text_cell("B4", "race_eth") + text_cell("C4", "sex"));
  xml += row(5, number_cell("A5", 1) + number_cell("B5", 1) + number_cell("C5", 0));
  xml += row(6, number_cell("A6", 2) + number_cell("B6", 9) + text_cell("C6", "NA"));
  xml += row(9, number_cell("A9", 3) + number_cell("B9", 2) + number_cell("C9", 1));
  xml += row(10, text_cell("B10", " "));
  xml += row(11, number_cell("A11", 4) + number_cell("B11", 1) + number_cell("C11", 1));
  const std::string path = testing::temp_path("rows");
  testing::write_zip(path, testing::package({{SHEET, xml}}));
  return path;
}

Findings checked(Workbook& wb) {
  Findings f;
  f.checked = true;
  f.sheets = load_datasets(wb, {"UGAdm_1920"}, codebook(YEAR), YEAR).findings;
  return f;
}

// The cells of the given columns (by header name) in row `r` under the header row of `sheet`,
// as stored (a text NA stays NA), joined by " | ".
std::string row_of(Workbook& wb, const std::string& sheet, size_t r,
                   const std::vector<std::string>& columns) {
  const std::vector<std::string> header = wb.read_table(sheet, BlockSpec{1, 0, -1, 0}).names();
  std::string out;
  for (const std::string& name : columns) {
    const auto col = uint32_t(std::find(header.begin(), header.end(), name) - header.begin());
    const Value v = wb.read_stored_cell(sheet, cell_ref(col, uint32_t(r) + 2));
    out += (out.empty() ? "" : " | ") + cell_text(v);
  }
  return out;
}

TEST(FindingsRows, EmptyRowsOncePerBlockAndCellsAsTheyHoldTheirValues) {
  auto wb = Workbook::open(fixture());
  Findings findings = checked(*wb);
  const std::string out = testing::temp_path("findings");
  write_findings_workbook(findings, *wb, "in.xlsx", out);
  auto back = Workbook::open(out);

  const size_t listed = back->read_table("Cells", BlockSpec{1, 0, -1, -1}).num_rows();
  std::vector<std::string> got;
  for (size_t r = 0; r < listed; ++r)
    got.push_back(row_of(*back, "Cells", r, {"Cell", "Row", "Column", "Value", "Finding"}));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "B6 | 6 | race_eth | 9 | Not a code of this year",
                     "C6 | 6 | sex | NA | Blank, filled with -103 (note)",
                     "A7:C8 | 7 | All columns |  | Empty rows 7-8: delete them, or fill in the "
                     "students",
                     "A10:C10 | 10 | All columns |  | Empty row 10: delete it, or fill in the "
                     "student",
                     "B10 | 10 | race_eth |   | Not a code of this year",
                 }));

  // The Summary counts what the Cells sheet lists; the columns missing from the sheet are
  // counted with no cell.
  const size_t summarised = back->read_table("Summary", BlockSpec{1, 0, -1, -1}).num_rows();
  std::vector<std::string> rows;
  for (size_t r = 0; r < summarised; ++r) {
    const std::string line = row_of(*back, "Summary", r, {"Column", "Finding", "Cells"});
    if (!line.ends_with(" | 0")) rows.push_back(line);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"All columns | Empty rows | 2",
                                            "race_eth | Not a code of this year | 2",
                                            "sex | Blank, filled with -103 (note) | 1"}));
  EXPECT_EQ(row_of(*back, "Summary", summarised - 1, {"Finding"}), "Column missing");

  EXPECT_EQ(findings_brief(findings, *wb),
            "(5 cells, 0 rule rows; first: Template_UGAdm_1920!B6 race_eth = 9, not a code of "
            "this year)");

  // The annotated copy notes each block once, at its first cell.
  std::vector<std::string> marks;
  for (const CellMark& m : annotation_marks(findings, *wb, 100))
    if (m.text.starts_with("Empty") || m.text.starts_with("race_eth"))
      marks.push_back(cell_ref(m.col, m.row + 1) + " " + m.text.substr(0, m.text.find('\n')));
  EXPECT_EQ(marks, (std::vector<std::string>{
                       "A7 Empty rows 7-8: delete them, or fill in the students",
                       "A10 Empty row 10: delete it, or fill in the student",
                       "B6 race_eth: Not a code of this year",
                       "B10 race_eth: Not a code of this year",
                   }));
}

TEST(FindingsRows, BriefOfEachKindOfFirstFinding) {
  auto wb = Workbook::open(fixture());
  Findings none;
  none.checked = true;
  EXPECT_EQ(findings_brief(none, *wb), "(no findings)");

  // A note (the blank sex cell C6) is shown only when nothing stops the run: without the invalid
  // code of row 6 the first is the block of empty rows below it.
  Findings later = checked(*wb);
  for (ValueFinding& f : later.sheets[0].values)
    if (f.column == "race_eth") std::erase(f.rows, 1u);  // sheet row 6: header row 4
  EXPECT_EQ(findings_brief(later, *wb),
            "(4 cells, 0 rule rows; first: Template_UGAdm_1920!A7:C8 empty rows 7-8: delete "
            "them, or fill in the students)");
  std::erase_if(later.sheets[0].values, [](const ValueFinding& f) { return !is_note(f.kind); });
  EXPECT_TRUE(findings_brief(later, *wb)
                  .starts_with("(1 cell, 0 rule rows; first: Template_UGAdm_1920!C6 sex = NA, "))
      << findings_brief(later, *wb);
  // A broken rule stops the run: it comes before the note.
  RuleFinding broken;
  broken.dataset = "UGAdm";
  broken.driver_column = "sex";
  broken.dependent_column = "race_eth";
  broken.finding = "Must be -3 where sex = 1";
  broken.rows = {6};
  later.rules = {broken};
  EXPECT_EQ(findings_brief(later, *wb),
            "(1 cell, 1 rule row; first: Template_UGAdm_1920!B11 race_eth = 1, must be -3 where "
            "sex = 1)");

  Findings findings = checked(*wb);
  // Without the cell findings the first is a block of empty rows, then a missing column.
  std::erase_if(findings.sheets[0].values, [](const ValueFinding& f) {
    return f.kind != FindingKind::EmptyRows && f.kind != FindingKind::MissingColumn;
  });
  EXPECT_EQ(findings_brief(findings, *wb),
            "(2 cells, 0 rule rows; first: Template_UGAdm_1920!A7:C8 empty rows 7-8: delete "
            "them, or fill in the students)");
  std::erase_if(findings.sheets[0].values,
                [](const ValueFinding& f) { return f.kind == FindingKind::EmptyRows; });
  const std::string missing = findings.sheets[0].values.at(0).column;
  EXPECT_EQ(findings_brief(findings, *wb),
            "(0 cells, 0 rule rows; first: Template_UGAdm_1920 " + missing + ": column missing)");

  // A broken rule: its dependent cell and what the rule asks.
  RuleFinding rule;
  rule.dataset = "UGAdm";
  rule.driver_column = "sex";
  rule.dependent_column = "race_eth";
  rule.finding = "Must be -3 where sex = 1";
  rule.rows = {4, 6};
  findings.sheets[0].values.clear();
  findings.rules = {rule};
  EXPECT_EQ(findings_brief(findings, *wb),
            "(0 cells, 2 rule rows; first: Template_UGAdm_1920!B9 race_eth = 2, must be -3 where "
            "sex = 1)");
}

// Printed, each sheet is landscape, one page wide, with its header row on every page, and the
// Sheet column holds the longest sheet name.
TEST(FindingsRows, PrintSetupAndSheetColumnWidth) {
  auto wb = Workbook::open(fixture());
  const std::string out = testing::temp_path("print");
  write_findings_workbook(checked(*wb), *wb, "in.xlsx", out);
  const std::vector<std::string> names = {"Summary", "Cells", "Rules"};
  const std::string book = testing::read_zip_entry(out, "xl/workbook.xml");
  testing::WorkbookFacts facts = testing::inspect_xlsx(out);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string xml =
        testing::read_zip_entry(out, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
    EXPECT_NE(xml.find("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"), std::string::npos);
    EXPECT_NE(xml.find("<pageSetup orientation=\"landscape\" fitToHeight=\"0\"/>"),
              std::string::npos);
    EXPECT_NE(book.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" +
                        std::to_string(i) + "\">" + names[i] + "!$1:$1</definedName>"),
              std::string::npos)
        << book;
    const int sheet_column = i == 0 ? 2 : 1;  // from 1: Summary's B, the others' A
    EXPECT_GE(facts.sheets[i].col_widths.at(sheet_column), double(std::string(SHEET).size()));
  }
}

}  // namespace
}  // namespace vorn
