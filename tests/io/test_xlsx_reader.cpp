#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>

#include "io/xlsx/read/xlsx_block.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/zip/entry_stream.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::package;
using testing::temp_path;
using testing::write_zip;

// Cells written as short texts: "" missing, "i:5" Int, "r:2.5" Real, "b:1" Bool, "t:x" Text.
std::vector<std::string> cells_of(const Column& c) {
  std::vector<std::string> out;
  for (const Value& v : c.cells()) {
    switch (v.kind()) {
      case Value::Kind::Missing:
        out.push_back("");
        break;
      case Value::Kind::Int:
        out.push_back("i:" + v.to_text());
        break;
      case Value::Kind::Real:
        out.push_back("r:" + v.to_text());
        break;
      case Value::Kind::Bool:
        out.push_back(std::string("b:") + (v.as_bool() ? "1" : "0"));
        break;
      default:
        out.push_back("t:" + v.to_text());
        break;
    }
  }
  return out;
}

using Strings = std::vector<std::string>;

Table read_sheet(const std::string& sheet_xml, const BlockSpec& spec = {},
                 const std::string& shared = "") {
  std::string path = temp_path("rules");
  write_zip(path, package({{"S", sheet_xml}}, shared));
  return Workbook::open(path)->read_table("S", spec);
}

std::string row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}
std::string num(const std::string& ref, const std::string& v) {
  return "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
}
std::string str(const std::string& ref, const std::string& v) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
}

TEST(XlsxReader, ReadsWorkbookWrittenByLibxlsxwriter) {
  std::string path = temp_path("lxw");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Template_X");
  worksheet_write_string(ws, 0, 0, "Title", nullptr);
  const char* header[] = {"stu_id", "name", nullptr, "score", "name"};
  for (int c = 0; c < 5; ++c)
    if (header[c]) worksheet_write_string(ws, 3, static_cast<lxw_col_t>(c), header[c], nullptr);
  worksheet_write_number(ws, 3, 5, 5, nullptr);
  worksheet_write_number(ws, 3, 6, 1.5, nullptr);
  worksheet_write_string(ws, 3, 7, "flag", nullptr);
  // Row 5
  worksheet_write_number(ws, 4, 0, 101, nullptr);
  worksheet_write_string(ws, 4, 1, "Ann", nullptr);
  worksheet_write_number(ws, 4, 3, 3.5, nullptr);
  worksheet_write_string(ws, 4, 4, "x", nullptr);
  worksheet_write_number(ws, 4, 5, 1, nullptr);
  worksheet_write_number(ws, 4, 6, 2, nullptr);
  worksheet_write_boolean(ws, 4, 7, 1, nullptr);
  // Row 6: a marker text and a formula with its cached result
  worksheet_write_number(ws, 5, 0, 102, nullptr);
  worksheet_write_string(ws, 5, 1, "NA", nullptr);
  worksheet_write_formula_num(ws, 5, 3, "=1+2", nullptr, 3);
  worksheet_write_string(ws, 5, 4, "y", nullptr);
  worksheet_write_number(ws, 5, 5, 2, nullptr);
  worksheet_write_boolean(ws, 5, 7, 0, nullptr);
  // Row 7 blank; row 8
  worksheet_write_number(ws, 7, 0, 104, nullptr);
  worksheet_write_number(ws, 7, 1, 7, nullptr);
  worksheet_write_number(ws, 7, 3, 4, nullptr);
  worksheet_write_string(ws, 7, 4, "#N/A", nullptr);
  worksheet_write_number(ws, 7, 5, 3, nullptr);
  worksheet_write_number(ws, 7, 6, 2.5, nullptr);
  worksheet_write_boolean(ws, 7, 7, 1, nullptr);
  lxw_worksheet* other = workbook_add_worksheet(wb, "Other");
  worksheet_write_string(other, 0, 0, "k", nullptr);
  worksheet_write_number(other, 1, 0, 1, nullptr);
  worksheet_write_number(other, 2, 0, 2, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  auto book = Workbook::open(path);
  EXPECT_EQ(book->sheet_names(), (Strings{"Template_X", "Other"}));
  EXPECT_TRUE(book->has_sheet("Other"));
  EXPECT_FALSE(book->has_sheet("other"));

  BlockSpec spec;
  spec.header_row = 4;
  Table t = book->read_table("Template_X", spec);
  ASSERT_EQ(t.names(),
            (Strings{"stu_id", "name", "Unnamed: 2", "score", "name.1", "5", "1.5", "flag"}));
  ASSERT_EQ(t.num_rows(), 4u);
  struct Want {
    const char* col;
    Dtype dtype;
    Strings cells;
  } want[] = {
      {"stu_id", Dtype::Real, {"r:101.0", "r:102.0", "", "r:104.0"}},
      {"name", Dtype::Object, {"t:Ann", "", "", "i:7"}},
      {"Unnamed: 2", Dtype::Real, {"", "", "", ""}},
      {"score", Dtype::Real, {"r:3.5", "r:3.0", "", "r:4.0"}},
      {"name.1", Dtype::Object, {"t:x", "t:y", "", ""}},
      {"5", Dtype::Real, {"r:1.0", "r:2.0", "", "r:3.0"}},
      {"1.5", Dtype::Real, {"r:2.0", "", "", "r:2.5"}},
      {"flag", Dtype::Object, {"b:1", "b:0", "", "b:1"}},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.col);
    EXPECT_EQ(t.col(w.col).dtype(), w.dtype);
    EXPECT_EQ(cells_of(t.col(w.col)), w.cells);
  }

  BlockSpec top;
  Table o = book->read_table("Other", top);
  EXPECT_EQ(o.col("k").dtype(), Dtype::Int);
  EXPECT_EQ(cells_of(o.col("k")), (Strings{"i:1", "i:2"}));

  EXPECT_EQ(book->read_cell("Template_X", "D6"), Value(3));
  EXPECT_EQ(book->read_cell("Template_X", "A1"), Value("Title"));
  EXPECT_TRUE(book->read_cell("Template_X", "B6").is_missing());  // "NA"
  EXPECT_TRUE(book->read_cell("Template_X", "Z999").is_missing());
  EXPECT_THROW(book->read_table("Nope", spec), WorkbookError);
}

TEST(XlsxReader, ReadsHandBuiltCellKinds) {
  // Rich-text shared string with a phonetic reading that is not part of its text.
  std::string sst =
      "<si><t>plain</t></si>"
      "<si><r><t>rich</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> text</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHON</t></rPh></si>"
      "<si><t>NA</t></si>";
  std::string sheet =
      // header: inline string, rich inline runs without r, shared rich text, a gap, E1
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c>"
      "<c t=\"inlineStr\"><is><r><t>na</t></r><r><t>me</t></r></is></c>"
      "<c t=\"s\"><v>1</v></c><c r=\"E1\" t=\"inlineStr\"><is><t>ok</t></is></c></row>"
      // a row without r follows row 1; cells without r follow their neighbour
      "<row><c><v>1</v></c><c t=\"s\"><v>0</v></c><c t=\"b\"><v>1</v></c>"
      "<c r=\"E2\" t=\"e\"><v>#N/A</v></c></row>"
      // row 3 absent; formulas give their cached values
      "<row r=\"4\"><c r=\"A4\"><f>1+1</f><v>2</v></c>"
      "<c r=\"B4\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "<c r=\"C4\" t=\"b\"><v>0</v></c><c r=\"E4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
      "<row><c r=\"A5\" s=\"3\"><v>1E-3</v></c><c r=\"B5\" t=\"s\"><v>2</v></c>"
      "<c r=\"C5\" s=\"1\"/></row>";
  std::string path = temp_path("hand");
  auto entries = package({{"S", sheet}, {"P", ""}}, sst, /*absolute_targets=*/true);
  // The second sheet written with a namespace prefix on every element.
  for (auto& [name, data] : entries)
    if (name == "xl/worksheets/sheet2.xml")
      data = std::string("<x:worksheet xmlns:x=\"") + testing::MAIN_NS +
             "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>h</x:t>"
             "</x:is></x:c></x:row><x:row r=\"2\"><x:c r=\"A2\"><x:v>9</x:v></x:c></x:row>"
             "</x:sheetData></x:worksheet>";
  write_zip(path, entries);
  auto book = Workbook::open(path);

  Table t = book->read_table("S", {});
  ASSERT_EQ(t.names(), (Strings{"id", "name", "rich text", "Unnamed: 3", "ok"}));
  EXPECT_EQ(cells_of(t.col("id")), (Strings{"r:1.0", "", "r:2.0", "r:0.001"}));
  EXPECT_EQ(cells_of(t.col("name")), (Strings{"t:plain", "", "t:ab", ""}));
  EXPECT_EQ(cells_of(t.col("rich text")), (Strings{"b:1", "", "b:0", ""}));
  EXPECT_EQ(cells_of(t.col("ok")), (Strings{"", "", "t:#DIV/0!", ""}));
  EXPECT_EQ(t.col("Unnamed: 3").dtype(), Dtype::Real);
  EXPECT_EQ(book->read_cell("S", "$B$4"), Value("ab"));
  EXPECT_EQ(book->read_cell("S", "C2"), Value::boolean(true));
  EXPECT_TRUE(book->read_cell("S", "E2").is_missing());

  Table p = book->read_table("P", {});
  EXPECT_EQ(p.names(), (Strings{"h"}));
  EXPECT_EQ(cells_of(p.col("h")), (Strings{"i:9"}));
}

TEST(XlsxReader, TypesColumnsByTheirCells) {
  struct Case {
    const char* label;
    std::vector<std::string> cells;  // rows 2..: "" empty, "n:x" number, "s:x" inline text
    Dtype dtype;
    Strings want;
  } cases[] = {
      {"whole numbers", {"n:1", "n:2.0", "n:3"}, Dtype::Int, {"i:1", "i:2", "i:3"}},
      {"a gap", {"n:1", "", "n:3"}, Dtype::Real, {"r:1.0", "", "r:3.0"}},
      {"a fraction", {"n:1", "n:2.5"}, Dtype::Real, {"r:1.0", "r:2.5"}},
      {"a marker text", {"s:NA", "n:4"}, Dtype::Real, {"", "r:4.0"}},
      {"numeric-looking text", {"s:5", "n:6"}, Dtype::Object, {"t:5", "i:6"}},
      {"mixed", {"n:1", "s:x", "n:1.5", ""}, Dtype::Object, {"i:1", "t:x", "r:1.5", ""}},
      {"only blanks and markers", {"", "s:null"}, Dtype::Real, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string xml = row(1, str("A1", "v") + str("B1", "end"));
    for (size_t i = 0; i < c.cells.size(); ++i) {
      std::string ref = "A" + std::to_string(i + 2);
      std::string cell = c.cells[i].empty()               ? ""
                         : c.cells[i].rfind("n:", 0) == 0 ? num(ref, c.cells[i].substr(2))
                                                          : str(ref, c.cells[i].substr(2));
      xml += row(static_cast<int>(i + 2), cell + num("B" + std::to_string(i + 2), "0"));
    }
    Table t = read_sheet(xml);
    EXPECT_EQ(t.col("v").dtype(), c.dtype);
    EXPECT_EQ(cells_of(t.col("v")), c.want);
  }
  // Booleans only.
  Table b = read_sheet(row(1, str("A1", "b")) + row(2, "<c r=\"A2\" t=\"b\"><v>1</v></c>"));
  EXPECT_EQ(b.col("b").dtype(), Dtype::Bool);
}

TEST(XlsxReader, NamesRepeatsLikeADataframeReader) {
  struct Case {
    Strings in, want;
  } cases[] = {
      {{"a", "a", "a"}, {"a", "a.1", "a.2"}},
      {{"a", "a.1", "a"}, {"a", "a.1", "a.2"}},
      {{"a", "a", "a.1"}, {"a", "a.2", "a.1"}},
      {{"b", "Unnamed: 1", "b"}, {"b", "Unnamed: 1", "b.1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::dedup_names(c.in), c.want);
}

TEST(XlsxReader, BlockExtentFollowsTheValuesHeld) {
  // Title row wider than the table: its columns are read (blank names, all missing).
  Table wide = read_sheet(row(1, str("A1", "t") + str("D1", "wide")) +
                              row(2, str("A2", "a") + str("B2", "b")) + row(3, num("A3", "1")),
                          BlockSpec{2});
  EXPECT_EQ(wide.names(), (Strings{"a", "b", "Unnamed: 2", "Unnamed: 3"}));

  // Blank rows inside kept; trailing rows holding only empty texts or styled blanks dropped.
  Table rows = read_sheet(row(1, str("A1", "a")) + row(2, num("A2", "1")) + row(4, num("A4", "2")) +
                          row(5, str("A5", "") + "<c r=\"B5\" s=\"2\"/>") + row(9, ""));
  EXPECT_EQ(cells_of(rows.col("a")), (Strings{"r:1.0", "", "r:2.0"}));
  EXPECT_EQ(rows.num_cols(), 1u);

  // A fixed block: header on row 3, columns B..C, at most two rows; column D ignored; a row
  // holding a value only outside the block still counts as a row of the sheet.
  std::string xml = row(3, str("B3", "x") + str("C3", "y") + str("D3", "z")) +
                    row(4, str("B4", "p") + num("D4", "1")) + row(5, num("E5", "1")) +
                    row(6, str("B6", "late"));
  BlockSpec block{3, 1, 2, 2};
  Table b = read_sheet(xml, block);
  EXPECT_EQ(b.names(), (Strings{"x", "y"}));
  EXPECT_EQ(cells_of(b.col("x")), (Strings{"t:p", ""}));
  BlockSpec more{3, 1, 2, 10};
  EXPECT_EQ(read_sheet(xml, more).num_rows(), 3u);
  // Columns past the sheet's used width are read as blanks.
  BlockSpec beyond{3, 1, 6, 1};
  EXPECT_EQ(read_sheet(xml, beyond).names().back(), "Unnamed: 6");

  // A sheet that ends before its header row, or has nothing at all.
  EXPECT_EQ(read_sheet(row(1, str("A1", "a")), BlockSpec{4}).num_cols(), 0u);
  EXPECT_EQ(read_sheet("", BlockSpec{4}).num_cols(), 0u);
  // Header only.
  Table h = read_sheet(row(4, str("A4", "a")), BlockSpec{4});
  EXPECT_EQ(h.names(), (Strings{"a"}));
  EXPECT_EQ(h.num_rows(), 0u);
}

TEST(XlsxReader, ALimitedBlockKeepsItsBlankRowsUntilTheSheetEnds) {
  // An availability table: header on row 16, columns B..D, five rows; three filled.
  const std::string table = row(16, str("B16", "Cohort") + str("C16", "Able") + str("D16", "Why")) +
                            row(17, str("B17", "A (UGAdm_1920)") + str("C17", "Yes")) +
                            row(18, str("B18", "B (UGComp_1920)") + str("C18", "No")) +
                            row(19, str("B19", "C (GRAdm_1920)") + str("C19", "Yes"));
  const BlockSpec five{16, 1, 3, 5};
  struct Case {
    const char* what;
    std::string below;  // rows after the table
    Strings cohort;
  } cases[] = {
      {"notes below",
       row(23, str("B23", "Notes:")) + row(24, str("B24", "n")),
       {"t:A (UGAdm_1920)", "t:B (UGComp_1920)", "t:C (GRAdm_1920)", "", ""}},
      {"sheet ends after the third row",
       "",
       {"t:A (UGAdm_1920)", "t:B (UGComp_1920)", "t:C (GRAdm_1920)"}},
      {"a value outside the block's columns on the fourth row",
       row(20, num("F20", "1")),
       {"t:A (UGAdm_1920)", "t:B (UGComp_1920)", "t:C (GRAdm_1920)", ""}},
      {"a blank but styled cell below",
       row(22, "<c r=\"B22\" s=\"2\"/>"),
       {"t:A (UGAdm_1920)", "t:B (UGComp_1920)", "t:C (GRAdm_1920)"}},
  };
  for (const Case& c : cases) {
    Table t = read_sheet(table + c.below, five);
    EXPECT_EQ(t.names(), (Strings{"Cohort", "Able", "Why"})) << c.what;
    EXPECT_EQ(cells_of(t.col("Cohort")), c.cohort) << c.what;
    EXPECT_EQ(t.col("Why").cells().size(), c.cohort.size()) << c.what;
    for (size_t r = 3; r < t.num_rows(); ++r)
      EXPECT_TRUE(t.col("Able")[r].is_missing() && t.col("Why")[r].is_missing()) << c.what;
  }
  // The limit still caps the block when the sheet goes on.
  EXPECT_EQ(read_sheet(table + row(40, str("B40", "far")), BlockSpec{16, 1, 3, 3}).num_rows(), 3u);
}

// Several sheets read together give the tables of read_table, in the order asked, whatever the
// threads; reading stops at the first sheet that fails, with that sheet's error.
TEST(XlsxReader, ReadsSheetsTogetherAsOneByOne) {
  std::string path = temp_path("together");
  write_zip(path,
            package({{"A", row(1, str("A1", "a")) + row(2, num("A2", "1"))},
                     {"B", row(1, str("A1", "b") + str("B1", "c")) + row(2, num("B2", "2.5"))},
                     {"Broken", row(1, "<c r=\"A1\"><v>1</v>")},
                     {"C", row(1, str("A1", "z"))}}));
  const std::string broken = "malformed XML in xl/worksheets/sheet3.xml: mismatched tag at line 1";
  struct Case {
    Strings sheets;
    Strings first_names;  // of each table read
    std::string error;    // of the sheet that stopped the reading
  } cases[] = {
      {{"A", "B", "C", "A"}, {"a", "b", "z", "a"}, ""},
      {{"B", "nothing", "A"}, {"b"}, "no sheet named 'nothing'"},
      {{"A", "C", "Broken", "nothing"}, {"a", "z"}, broken},
      {{"Broken", "A"}, {}, broken},
      {{}, {}, ""},
  };
  for (size_t threads : {1u, 3u, 8u}) {
    for (const Case& c : cases) {
      auto book = Workbook::open(path);
      Workbook::SheetTables read = book->read_tables(c.sheets, BlockSpec{1}, threads);
      Strings names;
      for (const Table& t : read.tables) names.push_back(t.names().front());
      EXPECT_EQ(names, c.first_names) << threads << " threads";
      std::string error;
      try {
        if (read.error) std::rethrow_exception(read.error);
      } catch (const WorkbookError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, c.error) << threads << " threads";
    }
    auto book = Workbook::open(path);
    Workbook::SheetTables read = book->read_tables({"B"}, BlockSpec{1}, threads);
    ASSERT_EQ(read.tables.size(), 1u);
    EXPECT_EQ(cells_of(read.tables[0].col("c")), (Strings{"r:2.5"}));
    EXPECT_EQ(read.tables[0].names(), book->read_table("B", BlockSpec{1}).names());
  }
}

// Cell by cell the same kind and value (a missing cell equal to a missing one).
bool same_cells(const Column& a, const Column& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind() != b[i].kind() || !a[i].same_key(b[i])) return false;
  return true;
}

// A sheet large enough to be inflated ahead on a spare thread reads the same, and fails with the
// same message, whatever the threads.
TEST(XlsxReader, ALargeSheetReadsAsOneByOneWithAThreadToSpare) {
  std::string rows;
  for (int r = 1; r <= 40000; ++r) {
    const std::string n = std::to_string(r);
    rows += row(r, str("A" + n, "row " + n) + num("B" + n, std::to_string(r % 97) + ".5") +
                       num("C" + n, n));
  }
  ASSERT_GT(rows.size(), 2 * EntryStream::DIRECT_BYTES);
  const std::string path = temp_path("large"), broken_path = temp_path("large_broken");
  write_zip(path, package({{"Big", rows}, {"Small", row(1, str("A1", "s"))}}));
  // A cell that does not end, near the end of the large sheet.
  write_zip(broken_path, package({{"Big", rows + row(40001, "<c r=\"A40001\"><v>1</v>")},
                                  {"Small", row(1, str("A1", "s"))}}));
  auto read = [](const std::string& p, size_t threads) {
    auto book = Workbook::open(p);
    Workbook::SheetTables got = book->read_tables({"Big", "Small"}, BlockSpec{1}, threads);
    std::string error;
    try {
      if (got.error) std::rethrow_exception(got.error);
    } catch (const WorkbookError& e) {
      error = e.what();
    }
    return std::make_pair(std::move(got.tables), error);
  };
  const auto [one, one_error] = read(path, 1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].num_rows(), 39999u);
  EXPECT_EQ(one_error, "");
  const auto [broken_one, broken_error] = read(broken_path, 1);
  EXPECT_NE(broken_error.find("malformed XML"), std::string::npos) << broken_error;
  for (size_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const auto [tables, error] = read(path, threads);
    ASSERT_EQ(tables.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
      EXPECT_EQ(tables[t].names(), one[t].names());
      for (const std::string& name : one[t].names())
        EXPECT_TRUE(same_cells(tables[t].col(name), one[t].col(name))) << name;
    }
    EXPECT_EQ(read(broken_path, threads).second, broken_error);
  }
}

// Rows and cells out of order are put in order. A position given twice holds what its last
// occurrence says, a later empty cell included; both are never kept.
TEST(XlsxReader, ReadsRowsAndCellsOutOfOrder) {
  Table t =
      read_sheet(row(1, str("B1", "b") + str("A1", "a") + str("C1", "c")) + row(3, num("A3", "3")) +
                 row(2, num("A2", "2") + num("B2", "5") + num("C2", "1") + num("C2", "4")) +
                 row(2, num("B2", "6")) + row(3, num("C3", "7") + "<c r=\"C3\"/>") +
                 row(1, num("A4", "8")) + row(4, num("A4", "9") + num("B4", "1")));
  EXPECT_EQ(t.names(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(cells_of(t.col("a")), (Strings{"i:2", "i:3", "i:9"}));
  EXPECT_EQ(cells_of(t.col("b")), (Strings{"r:6.0", "", "r:1.0"}));
  EXPECT_EQ(cells_of(t.col("c")), (Strings{"r:4.0", "", ""}));
}

// A text of exactly 32,767 characters is read whole, a multi-byte character counting as one; a
// shared string over the limit that no cell refers to stops nothing.
TEST(XlsxReader, ReadsTextsUpToTheCellLimit) {
  std::string accented;
  for (int i = 0; i < 32767; ++i) accented += "\xC3\xA9";
  Table t = read_sheet(row(1, str("A1", "a") + str("B1", "b")) +
                           row(2, str("A2", std::string(32767, 'x')) + str("B2", accented)),
                       {}, "<si><t>" + std::string(40000, 'z') + "</t></si>");
  EXPECT_EQ(t.col("a")[0].as_text().size(), 32767u);
  EXPECT_EQ(t.col("b")[0].as_text(), accented);
}

// Escaped characters are decoded in every place a text is stored, header cells included, each
// text element on its own; anything that is not a whole escape stays as stored.
TEST(XlsxReader, DecodesEscapedCharactersWhereverTextsAreStored) {
  const struct Case {
    const char* label;
    std::string cell;    // the cell's type attribute and content, in A1 and A2
    std::string shared;  // the shared strings' items
    std::string text;    // what the cell reads as
  } cases[] = {
      {"inline, at the start", "t=\"inlineStr\"><is><t>_x0033_</t></is>", "", "3"},
      {"inline, in the middle", "t=\"inlineStr\"><is><t>a_x000D_b</t></is>", "", "a\rb"},
      {"inline, at the end, lower-case hex", "t=\"inlineStr\"><is><t>caf_x00e9_</t></is>", "",
       "caf\xC3\xA9"},
      {"inline, a lone fragment", "t=\"inlineStr\"><is><t>a_x00</t></is>", "", "a_x00"},
      {"inline, an escaped underscore before an escape",
       "t=\"inlineStr\"><is><t>_x005F_x0033_</t></is>", "", "_x0033_"},
      {"inline rich-text runs",
       "t=\"inlineStr\"><is><r><t>_x0041_</t></r><r><t>b_x0009_</t></r></is>", "", "Ab\t"},
      {"shared", "t=\"s\"><v>0</v>", "<si><t>_x0033_</t></si>", "3"},
      {"shared, a line break", "t=\"s\"><v>0</v>", "<si><t>First line_x000D_\nnext</t></si>",
       "First line\r\nnext"},
      {"shared, an escaped underscore", "t=\"s\"><v>0</v>", "<si><t>x_x005F_x0041_</t></si>",
       "x_x0041_"},
      {"shared rich-text runs, a phonetic reading left out", "t=\"s\"><v>0</v>",
       "<si><r><t>a_x000D_</t></r><r><t>_x000A_b</t></r><rPh><t>_x0041_</t></rPh></si>", "a\r\nb"},
      {"shared runs each decoded alone", "t=\"s\"><v>0</v>",
       "<si><r><t>_x00</t></r><r><t>33_</t></r></si>", "_x0033_"},
      {"formula text result", "t=\"str\"><f>\"3\"</f><v>_x0033_</v>", "", "3"},
      {"formula text result, two escapes", "t=\"str\"><v>_x0031__x0032_</v>", "", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string xml =
        row(1, "<c r=\"A1\" " + c.cell + "</c>") + row(2, "<c r=\"A2\" " + c.cell + "</c>");
    std::string path = temp_path("escapes");
    write_zip(path, package({{"S", xml}}, c.shared));
    auto book = Workbook::open(path);
    EXPECT_EQ(book->read_table("S", {}).names(), Strings{c.text});
    EXPECT_EQ(book->read_cell("S", "A2"), Value(c.text));
  }
}

// Booleans read as booleans, never as the numbers they are stored as; a number stored in the
// form of an escape is a text.
TEST(XlsxReader, ReadsBooleansAsBooleans) {
  Table t = read_sheet(row(1, str("A1", "code") + str("B1", "score")) +
                       row(2, num("A2", "1") + "<c r=\"B2\" t=\"b\"><v>1</v></c>") +
                       row(3, "<c r=\"A3\" t=\"b\"><v>0</v></c>" + num("B3", "650")));
  EXPECT_EQ(cells_of(t.col("code")), (Strings{"i:1", "b:0"}));
  EXPECT_EQ(cells_of(t.col("score")), (Strings{"b:1", "i:650"}));
  EXPECT_EQ(t.col("code").dtype(), Dtype::Object);
}

}  // namespace
}  // namespace vorn
