// Workbooks the generator does not write: files made by other spreadsheet writers, cohorts
// outside a year's collection, and files that are no workbook at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <functional>

#include "../io/xlsx_test_util.hpp"
#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;
using testing::list_folder;
using testing::read_file;
using testing::split_lines;

// --- Hand-written sheet XML in the forms other writers use. ---

std::string num(const std::string& ref, const std::string& v) {
  // A cell without a t attribute holds a number in SpreadsheetML.
  return "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
}
// With t="s" the value is an index into the shared string table, not the text itself.
std::string shared(const std::string& ref, int index) {
  return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}
// An empty ref leaves out the r attribute, so the reader must place the cell by its order in the
// row.
std::string inline_text(const std::string& ref, const std::string& text) {
  std::string r = ref.empty() ? "" : " r=\"" + ref + "\"";
  return "<c" + r + " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// With numbered false the row has no r attribute and must be placed after the previous row.
std::string row(int n, const std::string& cells, bool numbered = true) {
  return numbered ? "<row r=\"" + std::to_string(n) + "\">" + cells + "</row>"
                  : "<row>" + cells + "</row>";
}

// An Instructions table of a five-row year with inline texts; `yes` names the cohorts marked Yes.
// With `formulas` each answer is the stored text result of a formula.
std::string instructions(const std::string& suffix, const std::vector<std::string>& yes,
                         bool formulas = false) {
  // Five cohorts, one more than FOUR in test_faults.cpp; GREnr is the cohort the UnknownCohort
  // case finds outside the 2019-20 collection.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Undergraduate Admissions", "UGAdm"},
      {"Undergraduate Completers", "UGComp"},
      {"Graduate Admissions", "GRAdm"},
      {"Graduate Completers", "GRComp"},
      {"Graduate Enrollment", "GREnr"}};
  // The title goes in B1, and the table header in row 16 of columns B to D, with the cohorts in
  // rows 17 to 21.
  std::string x = row(1, inline_text("B1", "VORN Data Collection Template")) +
                  row(16, inline_text("B16", "Cohort") + inline_text("C16", "Able to provide?") +
                              inline_text("D16", "If No, please explain:"));
  for (size_t i = 0; i < table.size(); ++i) {
    std::string n = std::to_string(17 + i);
    bool y = std::find(yes.begin(), yes.end(), table[i].second) != yes.end();
    // A formula cell with t="str" carries its cached text result in v, so the reader must take the
    // stored Yes or No instead of evaluating the formula.
    x += row(int(17 + i),
             inline_text("B" + n, table[i].first + " (" + table[i].second + suffix + ")") +
                 (formulas ? "<c r=\"C" + n + "\" t=\"str\"><f>IF(TRUE,\"" +
                                 std::string(y ? "Yes" : "No") + "\")</f><v>" + (y ? "Yes" : "No") +
                                 "</v></c>"
                           : inline_text("C" + n, y ? "Yes" : "No")));
  }
  return x;
}

// A graduate-completers sheet as a writer with a shared string table, formulas with stored
// results, styled empty cells below the data and a missing-value marker writes it.
std::pair<std::string, std::string> shared_string_sheet() {
  // Indexes 0 to 5 in order. Entry 3 is rich text split over two runs that must join to comp_gpa,
  // entry 4 is the NA marker, and entry 5 is the sheet title.
  std::string sst =
      "<si><t>stu_id</t></si><si><t>race_eth</t></si><si><t>sex</t></si>"
      "<si><r><t>comp</t></r><r><rPr><b/></rPr><t>_gpa</t></r></si><si><t>NA</t></si>"
      "<si><t xml:space=\"preserve\">VORN Template: Graduate Completers</t></si>";
  // The title is shared string 5, and the header of row 4 uses indexes 0 to 3.
  std::string x = row(1, shared("A1", 5)) +
                  row(4, shared("A4", 0) + shared("B4", 1) + shared("C4", 2) + shared("D4", 3));
  x += row(5, num("A5", "100001") + num("B5", "7") + num("C5", "0") + num("D5", "3.5"));
  // B6 holds a formula with cached result 4. C6 is the NA marker, which shows up as the single
  // blank that sex reports. D6 holds 3.45 with float noise.
  x += row(6, num("A6", "100002") + "<c r=\"B6\"><f>B5-3</f><v>4</v></c>" + shared("C6", 4) +
                  num("D6", "3.4500000000000002"));
  x += row(7, num("A7", "100003") + num("B7", "-1") + num("C7", "1") + num("D7", "-1"));
  // A8 writes the ID 100004 in exponent form.
  x += row(8, num("A8", "1.00004E5") + num("B8", "8") + num("C8", "1") +
                  "<c r=\"D8\" s=\"2\"><f>ROUND(3.14159,2)</f><v>3.14</v></c>");
  // The expected review has no blank finding for race_eth or comp_gpa, so these styled rows with
  // empty cells in A and D must not be read as student rows.
  for (int r = 9; r <= 40; ++r) {
    std::string n = std::to_string(r);
    x += "<row r=\"" + n + "\" s=\"1\" customFormat=\"1\"><c r=\"A" + n + "\" s=\"1\"/><c r=\"D" +
         n + "\" s=\"1\"/></row>";
  }
  return {x, sst};
}

// A graduate-completers sheet of inline texts without cell references, holding a code stored as
// text, an error cell and an empty inline text.
std::string inline_sheet() {
  // Every cell here lacks an r attribute, in rows without one as well.
  std::string x = row(1, inline_text("", "VORN Template: Graduate Completers"), false);
  x += row(4, inline_text("", "stu_id") + inline_text("", "race_eth") + inline_text("", "sex") +
                  inline_text("", "comp_gpa"));
  // race_eth is written only as inline text ("9", "2", "3"), yet the expected review lists 9
  // without quotes. A column of numeric texts is read as numbers, unlike the mixed column in
  // MixedColumnKeepsCellsAsRead.
  x += row(5, "<c><v>200001</v></c>" + inline_text("", "9") + "<c><v>0</v></c><c><v>2.5</v></c>");
  // The #N/A error cell here and the empty inline text of row 7 both count as blanks in comp_gpa,
  // which lists the blank marker once.
  x += row(6, "<c><v>200002</v></c>" + inline_text("", "2") +
                  "<c><v>1</v></c><c t=\"e\"><v>#N/A</v></c>");
  x += row(7,
           "<c><v>200003</v></c>" + inline_text("", "3") + "<c><v>1</v></c>" + inline_text("", ""));
  return x;
}

// Returns the bare name, not the path, because run_vorn is given dir and a name inside it.
std::string build_package(const TempDir& dir, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& sheets,
                          const std::string& sst = "", bool absolute = false) {
  std::string path = dir / name;
  testing::write_zip(path, testing::package(sheets, sst, absolute));
  return name;
}

// The blank marker as JSON text, with its slash escaped as the review file writes it.
const std::string BLANKS = "\"blanks \\/ null values\"";

TEST(EndToEndForeignWriter, SharedStringsFormulasAndStyledBlankRows) {
  TempDir dir;
  auto [sheet, sst] = shared_string_sheet();
  // The Instructions answers are formulas, and the sheet uses the shared string table built above.
  std::string in = build_package(dir, "in.xlsx",
                                 {{"Instructions_19-20", instructions("_1920", {"GRComp"}, true)},
                                  {"Template_GRComp_1920", sheet}},
                                 sst, true);
  ProgramResult r = run_vorn(dir, in, "2019-20");
  std::vector<std::string> expected = passing_log();
  expected.insert(expected.begin(), starting("2019-20"));
  std::vector<std::string> lines = split_lines(r.err);
  ASSERT_GE(lines.size(), expected.size()) << r.err;
  // Only the lines of a passing run up to its length are compared; later lines are not checked
  // here.
  lines.resize(expected.size());
  EXPECT_EQ(lines, expected);
  // A blank in sex still passes, with a note that the row will be ignored, where a blank in
  // race_eth or comp_gpa is an invalid value.
  EXPECT_EQ(read_file(dir / "out/review_file.json"),
            review_json({{"race_eth", "Passed", std::nullopt, "null", NO_ACTION, "GRComp"},
                         {"sex", "Passed", std::vector<std::string>{BLANKS}, "",
                          "'sex' column includes null values. The operation will continue but "
                          "these rows will be dropped/ignored.",
                          "GRComp"},
                         {"comp_gpa", "Passed", std::nullopt, "null", NO_ACTION, "GRComp"}}));
  // No rule is broken, so business.json is an empty JSON list.
  EXPECT_EQ(read_file(dir / "out/business.json"), "[\n\n]");
}

TEST(EndToEndForeignWriter, InlineTextsWithoutCellReferences) {
  TempDir dir;
  // The Template sheet comes before Instructions in the package, so both must be found by name and
  // not by position.
  std::string in = build_package(dir, "in.xlsx",
                                 {{"Template_GRComp_2324", inline_sheet()},
                                  {"Instructions_23-24", instructions("_2324", {"GRComp"})}});
  ProgramResult r = run_vorn(dir, in, "2023-24");
  // The invalid race_eth code and the comp_gpa blanks stop the run at the value checks.
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> expected = passing_log();
  expected.resize(5);
  expected.insert(expected.begin(), starting("2023-24"));
  expected.push_back(error(VALUE_STOP));
  EXPECT_EQ(split_lines(r.err), expected);
  EXPECT_EQ(read_file(dir / "out/review_file.json"),
            review_json({{"race_eth", "Invalid values found", std::vector<std::string>{"9"}, "",
                          RECODE, "GRComp"},
                         {"sex", "Passed", std::nullopt, "null", NO_ACTION, "GRComp"},
                         {"comp_gpa", "Invalid values found", std::vector<std::string>{BLANKS}, "",
                          RECODE, "GRComp"}}));
  // Nothing past the review summary is written.
  EXPECT_EQ(list_folder(dir / "out"), std::vector<std::string>{"review_file.json"});
}

// A column holding a word keeps its cells as read: numbers and numeric texts stay apart.
TEST(EndToEndForeignWriter, MixedColumnKeepsCellsAsRead) {
  TempDir dir;
  std::string x = "<row r=\"4\">" + inline_text("A4", "stu_id") + inline_text("B4", "race_eth") +
                  inline_text("C4", "sex") + inline_text("D4", "comp_gpa") + "</row>";
  // A leading apostrophe marks a cell written as inline text, without the apostrophe; the other
  // cells are numbers. The nine cells give six tokens: 9 and "9" once each despite their repeats,
  // "abc", 9.5, "9.50", and the blank marker for the text NULL, while 2 is a valid code.
  const std::vector<std::string> race = {"9",   "'9",    "'abc",  "9", "'9",
                                         "9.5", "'NULL", "'9.50", "2"};
  for (size_t i = 0; i < race.size(); ++i) {
    std::string n = std::to_string(5 + i);
    std::string cell =
        race[i][0] == '\'' ? inline_text("B" + n, race[i].substr(1)) : num("B" + n, race[i]);
    x += row(int(5 + i), num("A" + n, std::to_string(300 + i)) + cell + num("C" + n, "1") +
                             num("D" + n, "2.5"));
  }
  std::string in = build_package(
      dir, "in.xlsx",
      {{"Instructions_19-20", instructions("_1920", {"GRComp"})}, {"Template_GRComp_1920", x}});
  ProgramResult r = run_vorn(dir, in, "2019-20");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir / "out/review_file.json"), R"([
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            9,
            "9",
            "abc",
            9.5,
            "9.50",
            "blanks \/ null values"
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    },
    {
        "Column":"sex",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
        "dataset":"GRComp"
    },
    {
        "Column":"comp_gpa",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
        "dataset":"GRComp"
    }
])");
}

// --- Cohorts marked available that the year's collection does not hold. ---

void write_xlsx(const std::string& path, const std::function<void(lxw_workbook*)>& fill) {
  // fill gets the open workbook and must add every sheet before workbook_close writes the file.
  lxw_workbook* wb = workbook_new(path.c_str());
  ASSERT_NE(wb, nullptr);
  fill(wb);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// libxlsxwriter counts rows and columns from 0, so row 3 is the header row 4 and row 4 is the one
// data row: ID 1001, then 1 in each other column.
void header_sheet(lxw_workbook* wb, const std::string& name, const std::vector<std::string>& cols) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
  for (size_t c = 0; c < cols.size(); ++c)
    worksheet_write_string(ws, 3, lxw_col_t(c), cols[c].c_str(), nullptr);
  worksheet_write_number(ws, 4, 0, 1001, nullptr);
  for (size_t c = 1; c < cols.size(); ++c) worksheet_write_number(ws, 4, lxw_col_t(c), 1, nullptr);
}

struct OutsideCase {
  std::string name;
  std::string year;
  // The worksheet name the error line must name.
  std::string sheet;
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
  *os << c.name;
}

class EndToEndOutsideCollection : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(EndToEndOutsideCollection, StopsBeforeLoading) {
  const OutsideCase& c = GetParam();
  TempDir dir;
  std::string in = dir / "in.xlsx";
  // The compact year's Instructions header is in row 14 (index 13), two rows above the full years'
  // header in row 16.
  if (c.year == "2025-26") {
    // The compact Instructions table, with a completers row added by hand.
    write_xlsx(in, [](lxw_workbook* wb) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, "Instructions_25-26");
      worksheet_write_string(ws, 13, 1, "Cohort", nullptr);
      worksheet_write_string(ws, 13, 2, "Able to provide?", nullptr);
      worksheet_write_string(ws, 13, 3, "If No, please explain:", nullptr);
      worksheet_write_string(ws, 14, 1, "Undergraduate Admissions (UGAdm_2526)", nullptr);
      worksheet_write_string(ws, 14, 2, "Yes", nullptr);
      // UGComp is marked Yes although 2025-26 does not collect it; that sheet is the one the run
      // must refuse.
      worksheet_write_string(ws, 15, 1, "Undergraduate Completers (UGComp_2526)", nullptr);
      worksheet_write_string(ws, 15, 2, "Yes", nullptr);
      worksheet_write_string(ws, 16, 1, "Graduate Admissions (GRAdm_2526)", nullptr);
      // GRAdm is marked No and has no sheet, so UGComp is the only cohort outside the collection.
      worksheet_write_string(ws, 16, 2, "No", nullptr);
      header_sheet(wb, "Template_UGAdm_2526", {"stu_id", "race_eth"});
      header_sheet(wb, "Template_UGComp_2526", {"stu_id", "race_eth", "sex", "comp_gpa"});
    });
  } else {
    // A one-column sheet is enough, because the run stops before any column is checked.
    std::string sheet = "<row r=\"4\">" + inline_text("A4", "stu_id") + "</row><row r=\"5\">" +
                        num("A5", "1") + "</row>";
    testing::write_zip(
        in, testing::package({{"Instructions_19-20", instructions("_1920", {"GRComp", "GREnr"})},
                              {"Template_GRComp_1920", sheet},
                              {"Template_GREnr_1920", sheet}}));
  }
  ProgramResult r = run_vorn(dir, "in.xlsx", c.year);
  EXPECT_EQ(r.status, 1);
  // Exactly three lines: the run stops while loading, before any check.
  EXPECT_EQ(split_lines(r.err),
            (std::vector<std::string>{starting(c.year), info("Loading datasets..."),
                                      error("The worksheet '" + c.sheet + "' is not part of the " +
                                            c.year + " data collection.")}));
  EXPECT_TRUE(list_folder(dir / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cohorts, EndToEndOutsideCollection,
    ::testing::Values(OutsideCase{"CompletersIn2025", "2025-26", "Template_UGComp_2526"},
                      OutsideCase{"UnknownCohort", "2019-20", "Template_GREnr_1920"}),
    [](const ::testing::TestParamInfo<OutsideCase>& p) { return p.param.name; });

// --- Workbooks that open but hold a cohort sheet that cannot be read. ---

struct DamagedCase {
  std::string name;
  std::string sheet_xml;  // the whole part of the cohort sheet
  std::string reason;     // what the error line must name
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

class EndToEndDamagedSheet : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(EndToEndDamagedSheet, EndsWithOneClearError) {
  TempDir dir;
  // The package is built with an empty cohort sheet, whose part is then swapped for the damaged
  // XML; the loop below expects the second sheet's part to be named sheet2.xml.
  testing::Entries e = testing::package(
      {{"Instructions_19-20", instructions("_1920", {"GRComp"})}, {"Template_GRComp_1920", ""}});
  for (auto& [name, data] : e)
    if (name == "xl/worksheets/sheet2.xml") data = GetParam().sheet_xml;
  testing::write_zip(dir / "in.xlsx", e);
  ProgramResult r = run_vorn(dir, "in.xlsx", "2019-20");
  // An unexpected condition inside a stage: a failure status (not a signal) and the reader's
  // reason on the last line.
  EXPECT_GE(r.status, 1) << r.err;
  EXPECT_LT(r.status, 128) << r.err;
  std::vector<std::string> lines = split_lines(r.err);
  // The starting line, the loading line and one error line, with no stack trace or further lines.
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[1], info("Loading datasets..."));
  EXPECT_NE(lines[2].find(GetParam().reason), std::string::npos) << lines[2];
  EXPECT_TRUE(list_folder(dir / "out").empty());
}

const std::string SHEET_HEAD = std::string("<worksheet xmlns=\"") + testing::MAIN_NS + "\">";

// Unclosed ends inside a cell tag. FarCorner places a cell at XFD1048576, the last cell an xlsx
// sheet can address. In EntityExpansion each entity repeats the previous one ten times, so the ten
// references in the cell would expand to 10^8 characters; the error need only name the sheet's
// part. SharedStringOutOfRange refers to index 7 in a package whose cells are all inline texts.
INSTANTIATE_TEST_SUITE_P(
    Sheets, EndToEndDamagedSheet,
    ::testing::Values(
        DamagedCase{"Unclosed", SHEET_HEAD + "<sheetData><row r=\"4\"><c r=\"A4\"",
                    "malformed XML"},
        DamagedCase{"FarCorner",
                    SHEET_HEAD + "<sheetData><row r=\"4\">" + inline_text("A4", "stu_id") +
                        "</row><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v>"
                        "</c></row></sheetData></worksheet>",
                    "too large"},
        DamagedCase{
            "EntityExpansion",
            "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
            "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
            "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>" +
                SHEET_HEAD +
                "<sheetData><row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>"
                "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;</t></is></c></row></sheetData>"
                "</worksheet>",
            "xl/worksheets/sheet2.xml"},
        DamagedCase{"SharedStringOutOfRange",
                    SHEET_HEAD + "<sheetData><row r=\"4\"><c r=\"A4\" t=\"s\"><v>7</v></c>"
                                 "</row></sheetData></worksheet>",
                    "shared string"}),
    [](const ::testing::TestParamInfo<DamagedCase>& p) { return p.param.name; });

// --- Files that are no workbook. ---

struct HostileCase {
  std::string name;
  std::function<std::string(const TempDir&)> make;  // writes the input, returns its name
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// A whole generated workbook, read back as bytes so TruncatedZip can cut it.
std::string sample_bytes(const TempDir& dir) {
  make_sample(dir, "whole.xlsx", {"--students", "10"});
  return read_file(dir / "whole.xlsx");
}

std::vector<HostileCase> hostile_cases() {
  return {
      {"NotAZip",
       [](const TempDir& d) {
         // A CSV text under an xlsx name; it is not a zip file at all.
         testing::write_text_file(d / "in.xlsx", "Student ID,race_eth\n1,2\n");
         return std::string("in.xlsx");
       }},
      {"EmptyFile",
       [](const TempDir& d) {
         testing::write_text_file(d / "in.xlsx", "");
         return std::string("in.xlsx");
       }},
      {"Directory",
       [](const TempDir& d) {
         // A folder named like the input file.
         fs::create_directory(d / "in.xlsx");
         return std::string("in.xlsx");
       }},
      {"Fifo",  // refused at once: opening it would wait for a writer
       [](const TempDir& d) {
         // The FIFO case is set up through mkfifo; if that fails, the exception aborts the case
         // instead of running it on a missing file.
         if (::mkfifo((d / "in.xlsx").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
         return std::string("in.xlsx");
       }},
      {"TruncatedZip",
       [](const TempDir& d) {
         std::string bytes = sample_bytes(d);
         // The zip's central directory sits at the end of the file, so cutting it in half removes
         // it.
         testing::write_text_file(d / "in.xlsx", bytes.substr(0, bytes.size() / 2));
         return std::string("in.xlsx");
       }},
      {"ZipWithoutWorkbook",
       [](const TempDir& d) {
         // A valid zip holding none of the parts of a workbook.
         testing::write_zip(d / "in.xlsx", {{"readme.txt", "not a workbook"}});
         return std::string("in.xlsx");
       }},
      {"ZipOfTheWrongKind",
       [](const TempDir& d) {
         // A zip of an OpenDocument spreadsheet, told apart by its mimetype entry.
         testing::write_zip(d / "in.xlsx",
                            {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                             {"content.xml", "<office:document-content/>"}});
         return std::string("in.xlsx");
       }},
  };
}

class EndToEndHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(EndToEndHostile, EndsWithOneClearError) {
  TempDir dir;
  std::string in = GetParam().make(dir);
  ProgramResult r = run_vorn(dir, in, "2019-20");
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> lines = split_lines(r.err);
  // Two lines only: unlike the damaged sheets, these files fail before the "Loading datasets..."
  // line.
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0], starting("2019-20"));
  const std::string prefix = error("Failed to load workbook: ");
  EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
  // The reason after the prefix must not be empty.
  EXPECT_GT(lines[1].size(), prefix.size());
  EXPECT_TRUE(list_folder(dir / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Files, EndToEndHostile, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& p) {
                           return p.param.name;
                         });

}  // namespace
}  // namespace vorn::e2e
