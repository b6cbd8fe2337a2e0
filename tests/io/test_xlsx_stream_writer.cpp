// The streaming workbook writer: what it writes reads back as written (values, styles, widths,
// links, frozen rows, filters), its limits fall back or fail soundly, and a failed write leaves
// neither a half-written file nor a temporary one.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "../driver/run_program.hpp"
#include "../support/failing_write.hpp"
#include "../support/xlsx_inspect.hpp"
#include "io/temp_files.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/write/xlsx_sheet_xml.hpp"
#include "io/xlsx/write/xlsx_stream_writer.hpp"

namespace vorn {
namespace {

using testing::list_folder;
using testing::TempDir;

// Counts matches that may overlap, because each search resumes one byte after the last match
// start; for example, "aa" in "aaa" counts 2.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(XlsxStreamWriter, CellsStylesAndLayoutReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir / "out.xlsx";
  {
    XlsxStreamWriter wb(path);
    // The sheet spec gives the name, the column widths, one frozen row and an autofilter; the
    // second sheet gives zero and false, and its XML then has neither a pane nor an autoFilter.
    wb.begin_sheet({"First", {18, 0.5, 60}, 1, true});
    // row() returns the 1-based number of the row it opens.
    EXPECT_EQ(wb.row(), 1u);
    wb.text(0, "Name", XlsxStyle::Bold);
    wb.text(2, "Note", XlsxStyle::Bold);
    wb.row();
    wb.text(0, "a & b <c> \"d\"");
    wb.number(1, 42);
    wb.text(2, "  kept spaces ");
    wb.row();
    wb.number(1, -0.125);
    // The link target is percent-encoded in the sheet's relationships, the location goes into the
    // hyperlink element, and the shown text "C7" is written in a blue font.
    wb.link(2, "C7", "../in put/a[1].xlsx", "'My sheet'!C7");
    wb.begin_sheet({"Second sheet", {}, 0, false});
    wb.row();
    // An empty text writes no cell, so the second sheet reads back with exactly one cell.
    wb.text(0, "");  // left out
    wb.text(3, "Ünïcode ✓");
    wb.commit();
  }
  testing::WorkbookFacts facts = testing::inspect_xlsx(path);
  ASSERT_EQ(facts.sheets.size(), 2u);
  const auto& first = facts.sheets[0].cells;
  EXPECT_EQ(facts.sheets[0].name, "First");
  EXPECT_EQ(first.at({1, 1}).value, "Name");
  EXPECT_TRUE(first.at({1, 1}).bold);
  EXPECT_EQ(first.at({2, 1}).value, "a & b <c> \"d\"");
  EXPECT_FALSE(first.at({2, 1}).bold);
  // The inspector marks numeric cells with a leading "#", which keeps them apart from text.
  EXPECT_EQ(first.at({2, 2}).value, "#42");
  EXPECT_EQ(first.at({2, 3}).value, "  kept spaces ");
  EXPECT_EQ(first.at({3, 2}).value, "#-0.125");
  EXPECT_EQ(first.at({3, 3}).value, "C7");
  EXPECT_EQ(first.at({3, 3}).font_color, "rgb:0000FF");
  // Widths come back larger than given: 18 becomes 18.7109375, 60 becomes 60.7109375 and 0.5
  // becomes 0.85546875.
  EXPECT_EQ(facts.sheets[0].col_widths,
            (std::map<int, double>{{1, 18.7109375}, {2, 0.85546875}, {3, 60.7109375}}));
  EXPECT_EQ(facts.sheets[1].name, "Second sheet");
  EXPECT_EQ(facts.sheets[1].cells.size(), 1u);
  EXPECT_EQ(facts.sheets[1].cells.at({1, 4}).value, "Ünïcode ✓");

  const std::string sheet = testing::read_zip_entry(path, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                       "state=\"frozen\"/>"),
            std::string::npos);
  // The filter spans the header row A1 through the last cell written, C3.
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:C3\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<hyperlink ref=\"C3\" r:id=\"rId1\" location=\"'My sheet'!C7\"/>"),
            std::string::npos);
  EXPECT_NE(testing::read_zip_entry(path, "xl/worksheets/_rels/sheet1.xml.rels")
                .find("Target=\"../in%20put/a%5b1%5d.xlsx\" TargetMode=\"External\""),
            std::string::npos);
  // The filter also needs the hidden workbook-level name for sheet index 0.
  EXPECT_NE(testing::read_zip_entry(path, "xl/workbook.xml")
                .find("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                      "hidden=\"1\">First!$A$1:$C$3</definedName>"),
            std::string::npos);
  const std::string second = testing::read_zip_entry(path, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(second.find("<pane"), std::string::npos);
  EXPECT_EQ(second.find("<autoFilter"), std::string::npos);

  // Our own reader takes it as well.
  auto back = Workbook::open(path);
  EXPECT_EQ(back->read_cell("First", "A2").as_text(), "a & b <c> \"d\"");
  EXPECT_EQ(back->read_cell("First", "B2").number(), 42);
}

TEST(XlsxStreamWriter, LinksPastTheSheetLimitOrTooLongArePlainText) {
  TempDir dir;
  const std::string path = dir / "links.xlsx";
  {
    XlsxStreamWriter wb(path);
    wb.begin_sheet({"Links", {10}, 0, false});
    // The bound is inclusive, so one link more than the limit is written, and that last one must
    // come out as plain inline text.
    for (size_t i = 0; i <= XLSX_MAX_LINKS_PER_SHEET; ++i) {
      wb.row();
      wb.link(0, "A" + std::to_string(i + 1), "in.xlsx", "S!A" + std::to_string(i + 1));
    }
    wb.begin_sheet({"Long", {10}, 0, false});
    wb.row();
    // A URL exactly at the length limit falls back to plain text, while one five characters
    // shorter stays a link.
    wb.link(0, "A1", std::string(XLSX_MAX_URL_LENGTH, 'x'), "S!A1");
    wb.row();
    wb.link(0, "A2", std::string(XLSX_MAX_URL_LENGTH - 5, 'x'), "S!A2");
    wb.row();
    wb.link(0, "A3", "", "S!A3");  // no target: plain text
    wb.commit();
  }
  const std::string links = testing::read_zip_entry(path, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(count_of(links, "<hyperlink "), XLSX_MAX_LINKS_PER_SHEET);
  EXPECT_EQ(count_of(testing::read_zip_entry(path, "xl/worksheets/_rels/sheet1.xml.rels"),
                     "<Relationship "),
            XLSX_MAX_LINKS_PER_SHEET);
  const std::string last = "A" + std::to_string(XLSX_MAX_LINKS_PER_SHEET + 1);
  EXPECT_NE(links.find("<c r=\"" + last + "\" t=\"inlineStr\"><is><t>" + last + "</t>"),
            std::string::npos);
  const std::string lng = testing::read_zip_entry(path, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(count_of(lng, "<hyperlink "), 1u);
  EXPECT_NE(lng.find("<hyperlink ref=\"A2\""), std::string::npos);
  EXPECT_NE(lng.find("<c r=\"A1\" t=\"inlineStr\">"), std::string::npos);
  EXPECT_NE(lng.find("<c r=\"A3\" t=\"inlineStr\">"), std::string::npos);
}

TEST(XlsxStreamWriter, TextsAreCutToTheCellLimitAtACharacterBoundary) {
  // A findings text quoting an overlong cell: the workbook must stay readable.
  std::string across(40000, 'x');
  // The two-byte é starts at byte XLSX_MAX_CELL_CHARS - 1. The kept prefix of XLSX_MAX_CELL_CHARS
  // + 1 bytes is MAX-1 x's plus the whole é, which is MAX characters. So the limit counts
  // characters, not bytes, and never splits the é.
  across.replace(XLSX_MAX_CELL_CHARS - 1, 2, "\xC3\xA9");  // the last character, two bytes
  TempDir dir;
  const std::string path = dir / "t.xlsx";
  {
    XlsxStreamWriter wb(path);
    wb.begin_sheet({"T", {20}, 0, false});
    wb.row();
    wb.text(0, across);
    wb.commit();
  }
  auto facts = testing::inspect_xlsx(path);
  EXPECT_EQ(facts.sheets[0].cells.at({1, 1}).value, across.substr(0, XLSX_MAX_CELL_CHARS + 1));
}

TEST(XlsxStreamWriter, MoreRowsThanASheetHoldsFailAndLeaveNoFile) {
  TempDir dir;
  const std::string path = dir / "rows.xlsx";
  try {
    XlsxStreamWriter wb(path);
    wb.begin_sheet({"Rows", {}, 0, false});
    // The bound is inclusive, so this makes XLSX_MAX_ROWS + 1 calls; the last one must throw
    // before the failure below is reached.
    for (uint32_t i = 0; i <= XLSX_MAX_ROWS; ++i) wb.row();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "more than 1048576 rows on the sheet Rows");
  }
  // After the exception unwinds the uncommitted writer, the folder must be empty: no output file
  // and no temporary file.
  EXPECT_TRUE(list_folder(dir.path()).empty());
}

TEST(XlsxStreamWriter, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  testing::expect_failed_writes_keep_earlier_file(
      {{ENOSPC, 0}, {ENOSPC, 3000}, {ENOSPC, size_t{1} << 20}}, [](const std::string& path) {
        XlsxStreamWriter wb(path);
        wb.begin_sheet({"S", {}, 0, false});
        // Enough varied text that the compressed sheet passes a megabyte.
        for (uint32_t i = 0; i < 200000; ++i) {
          wb.row();
          // Widening to 64 bits keeps the product exact, since 199999 × 2654435761 is about
          // 5.3e14. The varied digits keep the compressed size large.
          wb.text(0, std::to_string(uint64_t(i) * 2654435761u));
        }
        // commit is reached only if no write failed first; the helper then checks that the earlier
        // file survives.
        wb.commit();
      });
}

}  // namespace
}  // namespace vorn
