// The formatted workbook writer: cells, formats, merges, heights, widths and the print setup read
// back as written; texts are cut to the cell limit; calls out of order are refused; a failed
// write leaves neither a half-written file nor a temporary one.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "../driver/run_program.hpp"
#include "../support/failing_write.hpp"
#include "../support/xlsx_inspect.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/write/xlsx_formatted_writer.hpp"

namespace vorn {
namespace {

using testing::list_folder;
using testing::read_file;
using testing::TempDir;
using testing::write_text_file;

// title_rows count from one and title_columns from zero. {1, 2} becomes $1:$2, and {1, 1} becomes
// $B:$B.
const XlsxPrintSetup PRINT{.landscape = true,
                           .fit_to_width = true,
                           .title_rows = XlsxSpan{1, 2},
                           .title_columns = XlsxSpan{1, 1}};

TEST(XlsxFormattedWriter, CellsFormatsAndLayoutReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir / "out.xlsx";
  {
    XlsxFormattedWriter wb(path);
    const uint32_t title =
        wb.add_format({.font = XlsxFont{14, true}, .v_align = XlsxVAlign::Top, .wrap = true});
    const uint32_t grey = wb.add_format({.h_align = XlsxHAlign::Center,
                                         .v_align = XlsxVAlign::Center,
                                         .fill = 0xF2F2F2,
                                         .num_format = 3});
    const uint32_t left = wb.add_format({.h_align = XlsxHAlign::Left});
    // The dimension A1:D5 shows the 5 as the last row and the 3 as the last column counted from
    // zero. The spans {1, 1, 40} and {2, 55, 14} read back as columns 2 to 56, which is 55 widths.
    wb.begin_sheet({"First", 5, 3, {{1, 1, 40}, {2, 55, 14}}, PRINT});
    wb.row(1, 21);
    // Column 1 counted from zero in row 1 reads back as {1, 2}, which is B1. The & and < must come
    // back unescaped.
    wb.text(1, "Title & <more>", title);
    wb.row(2, 15);
    wb.text(2, "  ", left);
    wb.row(5);
    // Even a blank without a format is written as a cell: A5 through D5, B1 and C2 make the six
    // cells.
    wb.blank(0);
    wb.blank(1, left);
    wb.number(2, 1234.5, grey);
    wb.text(3, "");  // blank
    // Row 1, columns 1 to 3 counted from zero, read back as B1:D1.
    wb.merge(1, 1, 1, 3);
    // A sheet with no print setup must get neither pageSetup nor mergeCells.
    wb.begin_sheet({"Bob's sheet", 0, 0, {}, {}});
    wb.row(3);
    wb.number(0, -0.125);
    wb.text(1, "Ünïcode ✓");
    // The writer sits in a block, so it is destroyed before the file is inspected.
    wb.commit();
  }
  testing::WorkbookFacts facts = testing::inspect_xlsx(path);
  ASSERT_EQ(facts.sheets.size(), 2u);
  const testing::SheetFacts& s = facts.sheets[0];
  EXPECT_EQ(s.name, "First");
  const testing::CellFacts& t = s.cells.at({1, 2});
  EXPECT_EQ(t.value, "Title & <more>");
  EXPECT_TRUE(t.bold);
  EXPECT_EQ(t.font_size, 14);
  EXPECT_TRUE(t.wrap);
  EXPECT_EQ(t.v_align, "top");
  EXPECT_EQ(s.cells.at({2, 3}).value, "  ");
  EXPECT_EQ(s.cells.at({2, 3}).h_align, "left");
  const testing::CellFacts& n = s.cells.at({5, 3});
  // A numeric cell reads back as "#" followed by its value.
  EXPECT_EQ(n.value, "#1234.5");
  // Number format 3 is the built-in "#,##0".
  EXPECT_EQ(n.num_format, "#,##0");
  EXPECT_EQ(n.fill_pattern, "solid");
  EXPECT_EQ(n.fill_color, "F2F2F2");
  EXPECT_EQ(n.fill_bg, "F2F2F2");
  EXPECT_EQ(n.h_align, "center");
  EXPECT_EQ(n.v_align, "center");
  EXPECT_EQ(n.font_size, 11);
  EXPECT_FALSE(n.bold);
  EXPECT_EQ(s.cells.at({5, 2}).value, "");
  EXPECT_EQ(s.cells.at({5, 2}).h_align, "left");
  EXPECT_EQ(s.cells.at({5, 4}).value, "");
  EXPECT_EQ(s.cells.size(), 6u);
  EXPECT_EQ(s.merges, (std::set<std::string>{"B1:D1"}));
  EXPECT_EQ(s.row_heights, (std::map<int, double>{{1, 21}, {2, 15}}));
  EXPECT_EQ(s.col_widths.at(2), 40);
  EXPECT_EQ(s.col_widths.at(3), 14);
  EXPECT_EQ(s.col_widths.at(56), 14);
  EXPECT_EQ(s.col_widths.size(), 55u);
  EXPECT_EQ(facts.sheets[1].name, "Bob's sheet");
  EXPECT_EQ(facts.sheets[1].cells.at({3, 1}).value, "#-0.125");
  EXPECT_EQ(facts.sheets[1].cells.at({3, 2}).value, "Ünïcode ✓");

  const std::string first = testing::read_zip_entry(path, "xl/worksheets/sheet1.xml");
  // fit_to_width gives fitToPage in sheetPr, and fitToHeight="0" in pageSetup, which leaves the
  // number of pages tall unlimited.
  EXPECT_NE(
      first.find("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:D5\"/>"),
      std::string::npos);
  EXPECT_NE(first.find("<pageSetup orientation=\"landscape\" fitToHeight=\"0\"/>"),
            std::string::npos);
  const std::string second = testing::read_zip_entry(path, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(second.find("<pageSetup"), std::string::npos);
  EXPECT_EQ(second.find("<mergeCells"), std::string::npos);
  const std::string workbook = testing::read_zip_entry(path, "xl/workbook.xml");
  // Print titles for the first sheet, localSheetId 0, list the columns before the rows.
  EXPECT_NE(workbook.find("<definedNames><definedName name=\"_xlnm.Print_Titles\" "
                          "localSheetId=\"0\">First!$B:$B,First!$1:$2</definedName>"
                          "</definedNames>"),
            std::string::npos)
      << workbook;

  // The package names the application whose row sizing spreadsheet programs then follow.
  EXPECT_NE(testing::read_zip_entry(path, "docProps/app.xml")
                .find("<Application>Microsoft Excel</Application>"),
            std::string::npos);
  // docProps/app.xml must be both present and linked from the package relationships.
  EXPECT_NE(testing::read_zip_entry(path, "_rels/.rels").find("Target=\"docProps/app.xml\""),
            std::string::npos);

  // Our own reader takes it as well.
  auto back = Workbook::open(path);
  EXPECT_EQ(back->read_cell("First", "C5").number(), 1234.5);
  EXPECT_EQ(back->read_cell("Bob's sheet", "B3").as_text(), "Ünïcode ✓");
}

TEST(XlsxFormattedWriter, PrintTitlesOfRowsOrColumnsAlone) {
  TempDir dir;
  const std::string path = dir / "p.xlsx";
  {
    XlsxFormattedWriter wb(path);
    wb.begin_sheet({"Rows only", 0, 0, {}, {.title_rows = XlsxSpan{1, 3}}});
    wb.begin_sheet({"Cols", 0, 0, {}, {.title_columns = XlsxSpan{0, 27}}});
    wb.commit();
  }
  const std::string workbook = testing::read_zip_entry(path, "xl/workbook.xml");
  // A sheet name with a space is quoted; "Cols" is not. Columns 0 to 27 become $A:$AB.
  EXPECT_NE(workbook.find("localSheetId=\"0\">'Rows only'!$1:$3</definedName>"), std::string::npos)
      << workbook;
  EXPECT_NE(workbook.find("localSheetId=\"1\">Cols!$A:$AB</definedName>"), std::string::npos)
      << workbook;
}

TEST(XlsxFormattedWriter, TextsAreCutToTheCellLimitAtACharacterBoundary) {
  struct Case {
    std::string text;
    size_t kept_bytes;
  };
  std::string across(40000, 'x');
  // After LIMIT - 1 ASCII bytes, the two-byte é is the LIMIT-th character, so LIMIT + 1 bytes are
  // kept. The limit counts characters, not bytes.
  across.replace(XLSX_MAX_CELL_CHARS - 1, 2, "\xC3\xA9");  // the last character, two bytes
  // The check mark is character LIMIT + 1 and is dropped whole.
  std::string after = std::string(XLSX_MAX_CELL_CHARS, 'y') + "\xE2\x9C\x93";
  std::string multi;
  // LIMIT + 10 two-byte characters are cut to LIMIT of them, which is 2 * LIMIT bytes.
  for (size_t i = 0; i < XLSX_MAX_CELL_CHARS + 10; ++i) multi += "\xC3\xA9";
  const std::vector<Case> cases = {
      {std::string(XLSX_MAX_CELL_CHARS, 'a'), XLSX_MAX_CELL_CHARS},
      {across, XLSX_MAX_CELL_CHARS + 1},
      {after, XLSX_MAX_CELL_CHARS},
      {multi, 2 * XLSX_MAX_CELL_CHARS},
  };
  TempDir dir;
  const std::string path = dir / "t.xlsx";
  {
    XlsxFormattedWriter wb(path);
    wb.begin_sheet({"T", 0, 0, {}, {}});
    for (size_t i = 0; i < cases.size(); ++i) {
      // Each case gets its own row in column 0 and reads back as {i + 1, 1}.
      wb.row(static_cast<uint32_t>(i + 1));
      wb.text(0, cases[i].text);
    }
    wb.commit();
  }
  auto facts = testing::inspect_xlsx(path);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& got = facts.sheets[0].cells.at({int(i + 1), 1}).value;
    EXPECT_EQ(got, cases[i].text.substr(0, cases[i].kept_bytes));
  }
}

TEST(XlsxFormattedWriter, CallsOutOfOrderAreRefusedAndLeaveNoFile) {
  TempDir dir;
  const std::string path = dir / "o.xlsx";
  // The existing file must survive every refused call unchanged.
  write_text_file(path, "earlier");
  const std::vector<std::pair<const char*, void (*)(XlsxFormattedWriter&)>> faults = {
      {"cell before a row", [](XlsxFormattedWriter& wb) { wb.number(0, 1); }},
      {"row not after the last",
       [](XlsxFormattedWriter& wb) {
         wb.row(3);
         // Rows must strictly increase, so a repeated row number is refused.
         wb.row(3);
       }},
      {"column not after the last",
       [](XlsxFormattedWriter& wb) {
         wb.row(1);
         wb.blank(2);
         wb.blank(1);
       }},
      {"column past the last of a sheet",
       [](XlsxFormattedWriter& wb) {
         wb.row(1);
         // Column 16384 counted from zero is one past the 16384 columns a sheet allows.
         wb.blank(16384);
       }},
  };
  for (const auto& [what, fault] : faults) {
    SCOPED_TRACE(what);
    try {
      // No commit is reached. The writer is destroyed during unwinding, and that must leave
      // neither an output nor a temporary file.
      XlsxFormattedWriter wb(path);
      wb.begin_sheet({"S", 0, 0, {}, {}});
      fault(wb);
      // A throw of another type escapes the catch and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error&) {
    }
    EXPECT_EQ(read_file(path), "earlier");
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"o.xlsx"});
  }
}

TEST(XlsxFormattedWriter, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  // The largest size given, (3 << 20) / 2, which is 1.5 MiB, stays below the two megabytes the
  // workbook reaches.
  testing::expect_failed_writes_keep_earlier_file(
      {{ENOSPC, 0}, {ENOSPC, 3000}, {EDQUOT, size_t{1} << 20}, {EIO, (size_t{3} << 20) / 2}},
      [](const std::string& path) {
        XlsxFormattedWriter wb(path);
        const uint32_t grey = wb.add_format({.fill = 0xF2F2F2, .num_format = 3});
        // Two sheets of varied numbers, together past two megabytes compressed.
        for (const char* name : {"A", "B"}) {
          wb.begin_sheet({name, 0, 0, {}, PRINT});
          for (uint32_t r = 1; r <= 40000; ++r) {
            wb.row(r, r % 7 == 0 ? 15 : 0);
            for (uint32_t c = 0; c < 4; ++c)
              wb.number(c, double(uint64_t(r * 4 + c) * 2654435761u % 1000003) / 7, grey);
          }
        }
        wb.commit();
      });
}

}  // namespace
}  // namespace vorn
