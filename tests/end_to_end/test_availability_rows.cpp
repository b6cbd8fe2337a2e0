// The availability table of the Instructions sheet keeps its blank rows: the metadata tab of the
// review workbook shows them as empty striped rows, and the notes block stays where it belongs.
#include <gtest/gtest.h>

#include "../support/xlsx_inspect.hpp"
#include "e2e_support.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"

namespace vorn::e2e {
namespace {

using testing::CellFacts;
using testing::inspect_xlsx;
using testing::SheetFacts;

const std::string REPORT = "out/" + output_file("ir_report.xlsx");

// Rows of the metadata tab as laid out for a five-row table: the availability records, the
// title, header and value rows of the notes block.
constexpr int FIRST_RECORD = 21;
constexpr int NOTES_TITLE = 28;

const CellFacts& cell(const SheetFacts& s, int row, int col) {
  auto it = s.cells.find({row, col});
  return it == s.cells.end() ? s.default_cell : it->second;
}

// The metadata tab of a run on a workbook made with the generator options `args`.
SheetFacts metadata_tab(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--students", "40", "--cohorts", "UGAdm"};
  all.insert(all.end(), args.begin(), args.end());
  ProgramResult r = run_on_sample(dir, all).result;
  EXPECT_EQ(r.status, 0) << r.err;
  auto wb = inspect_xlsx(dir / REPORT);
  if (wb.sheets.empty()) throw std::runtime_error("the review workbook has no sheet");
  return wb.sheets[0];
}

// The look of a cell without its value.
CellFacts look(CellFacts c) {
  c.value.clear();
  return c;
}

TEST(AvailabilityRows, BlankRowsOfTheTableAreEmptyStripedRows) {
  TempDir full_dir, short_dir;
  SheetFacts full = metadata_tab(full_dir, {});
  SheetFacts part = metadata_tab(short_dir, {"--table-rows", "3"});

  // The filled rows and everything below the table are as with a full table (the analysis date
  // aside), so the notes block has not moved.
  for (const auto& [pos, facts] : full.cells) {
    auto [row, col] = pos;
    if (row == 15 && col == 3) continue;  // analysis date
    if (row >= FIRST_RECORD + 3 && row < FIRST_RECORD + 5) continue;
    EXPECT_EQ(cell(part, row, col), facts) << testing::cell_name(row, col);
  }
  EXPECT_EQ(cell(part, NOTES_TITLE, 2).value, "User Notes");
  EXPECT_EQ(cell(part, NOTES_TITLE + 2, 3).value,
            "Data pulled from the student information system \xE2\x80\x93 fall census snapshot.");

  // The two blank records: no label, no cells, but the stripes of their rows.
  for (int row : {FIRST_RECORD + 3, FIRST_RECORD + 4})
    for (int col = 2; col <= 4; ++col) {
      const CellFacts& got = cell(part, row, col);
      EXPECT_EQ(got.value, "") << testing::cell_name(row, col);
      EXPECT_EQ(got, look(cell(full, row, col))) << testing::cell_name(row, col);
    }
  // The stripes alternate: the fourth record's fill is the second's, the fifth's the first's.
  EXPECT_EQ(cell(part, FIRST_RECORD + 3, 2).fill_color, cell(part, FIRST_RECORD + 1, 2).fill_color);
  EXPECT_EQ(cell(part, FIRST_RECORD + 4, 2).fill_color, cell(part, FIRST_RECORD, 2).fill_color);
  EXPECT_NE(cell(part, FIRST_RECORD + 3, 2).fill_color, cell(part, FIRST_RECORD + 4, 2).fill_color);
}

TEST(AvailabilityRows, ASheetEndingAfterTheThirdRowGivesThreeRecords) {
  TempDir full_dir, short_dir;
  SheetFacts full = metadata_tab(full_dir, {});
  SheetFacts part = metadata_tab(short_dir, {"--table-rows", "3", "--end-after-table"});

  for (int row = FIRST_RECORD - 2; row < FIRST_RECORD + 3; ++row)
    for (int col = 1; col <= 7; ++col)
      EXPECT_EQ(cell(part, row, col), cell(full, row, col)) << testing::cell_name(row, col);
  // Three records, then two spacer rows and the notes block, two rows higher than with five.
  for (int col = 1; col <= 7; ++col)
    for (int row = FIRST_RECORD + 3; row < NOTES_TITLE - 2; ++row)
      EXPECT_EQ(cell(part, row, col), part.default_cell) << testing::cell_name(row, col);
  for (int row = NOTES_TITLE - 2; row <= NOTES_TITLE; ++row)
    for (int col = 1; col <= 7; ++col) {
      CellFacts want = cell(full, row + 2, col);
      if (row == NOTES_TITLE && col == 3) want.value = "No notes provided.";
      EXPECT_EQ(cell(part, row, col), want) << testing::cell_name(row, col);
    }
  EXPECT_EQ(part.row_heights[NOTES_TITLE - 2], full.row_heights[NOTES_TITLE]);
  EXPECT_EQ(part.cells.count({NOTES_TITLE + 1, 2}), 0u);
}

// A line break typed in the notes cell is stored with its carriage return escaped; the review
// workbook stores it the same way, so that it reads back as the line break and not as the
// escape's text.
TEST(AvailabilityRows, NotesKeepTheirLineBreak) {
  TempDir dir;
  SheetFacts tab = metadata_tab(dir, {"--fault", "notes-line-break"});
  const std::string first =
      "Data pulled from the student information system \xE2\x80\x93 fall census snapshot.";
  const std::string second = "Counts as of the census date.";
  EXPECT_EQ(cell(tab, NOTES_TITLE + 2, 3).value, first + "_x000D_\n" + second);
  auto report = Workbook::open(dir / REPORT);
  EXPECT_EQ(report->read_cell(tab.name, testing::cell_name(NOTES_TITLE + 2, 3)),
            Value(first + "\r\n" + second));
}

}  // namespace
}  // namespace vorn::e2e
