/*
 * Exercises check_workbook, which looks up the year's Instructions sheet in a workbook and reads
 * its availability table and notes cell. It yields either the list of cohort keys answered exactly
 * "Yes" or an error report, and report_json renders either outcome. The instructions helper builds
 * each fake sheet row by row, placing a header, data rows shifted into column B and a notes cell,
 * so each test controls where the table sits. The tests cover how the sheet name follows the year,
 * the fixed table size per year, key extraction from the Cohort text, header matching, read
 * failures and the hand-off of the table to the review workbook's metadata tab. A final test
 * covers verify_includes_data on tables with and without values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pre_processing/fake_workbook.hpp"
#include "constants/review_report/analysis.hpp"
#include "validators/schema_validator.hpp"

namespace vorn {
namespace {

using load_testing::FakeWorkbook;
using load_testing::Rows;
using Keys = std::vector<std::string>;

// Column A is left blank in every row, so the three header texts sit in columns B to D, where the
// table is read.
const std::vector<Value> HEADER = {Value(), "Cohort", "Able to provide?", "If No, please explain:"};

// An Instructions sheet with the table header on `header_row` (1-based), the data rows below it
// and the notes cell at `notes_row` in column B.
Rows instructions(int header_row, std::vector<std::vector<Value>> data, Value notes, int notes_row,
                  std::vector<Value> header = HEADER) {
  // The sheet is made long enough for five data rows under the header and for the notes row; with
  // header 16 and notes 24 this gives 24 rows, so the sheet only ends inside the table when a test
  // shrinks it.
  Rows rows(static_cast<size_t>(std::max(header_row + 5, notes_row)));
  rows[0] = {Value(), "VORN Data Collection Template"};
  // header_row is 1-based, so its 0-based index is one less, and the data rows then start at index
  // header_row, the row right below it.
  rows[static_cast<size_t>(header_row - 1)] = std::move(header);
  for (size_t k = 0; k < data.size(); ++k) {
    // Each data row is shifted right by one blank cell so its first value lands in column B, under
    // the first header text.
    data[k].insert(data[k].begin(), Value());
    rows[static_cast<size_t>(header_row) + k] = std::move(data[k]);
  }
  // The notes row is written last, so it replaces any data row that falls on the same index.
  rows[static_cast<size_t>(notes_row - 1)] = {Value(), notes};
  return rows;
}

// These five cohorts carry answers that check_workbook must tell apart: only an exact "Yes"
// counts, so "yes" and "Yes " (trailing space) are kept out of the tab list along with "No".
std::vector<std::vector<Value>> five_rows() {
  return {{"Undergraduate Admissions (UGAdm_1920)", "Yes"},
          {"Undergraduate Completers (UGComp_1920)", "No", "Not collected"},
          {"Graduate Admissions (GRAdm_1920)", "Yes"},
          {"Graduate Completers (GRComp_1920)", "yes"},
          {"Graduate Enrollment (GREnr_1920)", "Yes "}};
}

TEST(CheckWorkbook, ReadsTheTableAndWritesTheAvailabilityReport) {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_19-20",
               instructions(16, five_rows(), "Pulled from SIS \xe2\x80\x93 fall census", 24));
  WorkbookCheck got = check_workbook(wb, "2019-20");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(*got.tab_list, (Keys{"UGAdm_1920", "GRAdm_1920"}));
  // The other cohorts come with their answers as read, for the run's warnings.
  ASSERT_EQ(got.other_answers.size(), 3u);
  EXPECT_EQ(got.other_answers[0].key, "UGComp_1920");
  EXPECT_EQ(got.other_answers[0].answer, Value("No"));
  EXPECT_EQ(got.other_answers[1].key, "GRComp_1920");
  EXPECT_EQ(got.other_answers[1].answer, Value("yes"));
  EXPECT_EQ(got.other_answers[2].key, "GREnr_1920");
  EXPECT_EQ(got.other_answers[2].answer, Value("Yes "));
  // The meta and message texts embed the year string that was passed to check_workbook.
  EXPECT_EQ(
      report_json(got),
      R"x({"meta": "Institution-reported availability of data for 2019-20.", )x"
      R"x("notes": "Pulled from SIS \u2013 fall census", "data": [)x"
      R"x({"Cohort": "Undergraduate Admissions (UGAdm_1920)", "Able to provide?": "Yes", "If No, please explain:": NaN}, )x"
      R"x({"Cohort": "Undergraduate Completers (UGComp_1920)", "Able to provide?": "No", "If No, please explain:": "Not collected"}, )x"
      R"x({"Cohort": "Graduate Admissions (GRAdm_1920)", "Able to provide?": "Yes", "If No, please explain:": NaN}, )x"
      R"x({"Cohort": "Graduate Completers (GRComp_1920)", "Able to provide?": "yes", "If No, please explain:": NaN}, )x"
      R"x({"Cohort": "Graduate Enrollment (GREnr_1920)", "Able to provide?": "Yes ", "If No, please explain:": NaN}], )x"
      R"x("message": "Please review the reported data availability for 2019-20 below. Warning: Any data marked as unavailable will be ignored in subsequent checks and aggregations, and will not be included in your data output. Only mark data as unavailable if you were unable to provide any data in that worksheet."})x");
}

// For 2019-20 the table is read as five data rows below the header, rows 17 to 21, so three filled
// rows yield two trailing blank records as long as the sheet reaches row 21.
TEST(CheckWorkbook, BlankTableRowsAreRecordsUnlessTheSheetEndsBeforeThem) {
  const std::vector<std::vector<Value>> three = {{"UG Admissions (UGAdm_1920)", "Yes"},
                                                 {"UG Completers (UGComp_1920)", "No", "None"},
                                                 {"GR Admissions (GRAdm_1920)", "Yes"}};
  const std::string filled =
      R"x({"Cohort": "UG Admissions (UGAdm_1920)", "Able to provide?": "Yes", "If No, please explain:": NaN}, )x"
      R"x({"Cohort": "UG Completers (UGComp_1920)", "Able to provide?": "No", "If No, please explain:": "None"}, )x"
      R"x({"Cohort": "GR Admissions (GRAdm_1920)", "Able to provide?": "Yes", "If No, please explain:": NaN})x";
  const std::string blank =
      R"x({"Cohort": NaN, "Able to provide?": NaN, "If No, please explain:": NaN})x";

  FakeWorkbook with_notes;
  with_notes.add_sheet("Instructions_19-20", instructions(16, three, "See B24", 24));
  WorkbookCheck got = check_workbook(with_notes, "2019-20");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(*got.tab_list, (Keys{"UGAdm_1920", "GRAdm_1920"}));
  // Blank records are written with NaN in every column and stay in the report's data list.
  EXPECT_NE(report_json(got).find(R"("data": [)" + filled + ", " + blank + ", " + blank + "], "),
            std::string::npos)
      << report_json(got);

  // The sheet's last row is the table's third: three records.
  Rows rows = instructions(16, three, Value(), 24);
  // Cutting the sheet to 19 rows drops the notes row and everything after the third data row, so
  // reading stops at the sheet's end and the missing notes become "No notes provided.".
  rows.resize(19);
  FakeWorkbook ends;
  ends.add_sheet("Instructions_19-20", rows);
  got = check_workbook(ends, "2019-20");
  ASSERT_TRUE(got.ok);
  EXPECT_NE(report_json(got).find(R"("notes": "No notes provided.", "data": [)" + filled + "], "),
            std::string::npos)
      << report_json(got);
}

// For 2025-26 the sheet name ends in 25-26, the header sits on row 14 and the table holds three
// data rows. The fourth row, though answered "Yes", therefore never reaches the tab list or the
// report. A numeric notes cell is written as a JSON number, not a string.
TEST(CheckWorkbook, UsesTheLayoutOfTheYear) {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_25-26", instructions(14,
                                                  {{"UG Admissions (UGAdm_2526)", "Yes"},
                                                   {"GR Admissions (GRAdm_2526)", "Yes"},
                                                   {"UG Completers (UGComp_2526)", "No"},
                                                   {"Not read (XXAdm_2526)", "Yes"}},
                                                  Value(42), 20));
  WorkbookCheck got = check_workbook(wb, "2025-26");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(*got.tab_list, (Keys{"UGAdm_2526", "GRAdm_2526"}));
  EXPECT_NE(report_json(got).find(R"("notes": 42, )"), std::string::npos);
  EXPECT_EQ(report_json(got).find("XXAdm"), std::string::npos);
}

// The key is the Cohort text from just after its first "(" up to, but not including, its final
// character. So "(GRAdm_1920) " loses the trailing space and keeps ")", and "Two (a)
// (UGComp_1920)" gives "a) (UGComp_1920". A text with no "(" or a non-text cell gives no key, but
// the row is still reported, the number 7 as a JSON number.
TEST(CheckWorkbook, DerivesKeysFromTheParentheses) {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_19-20", instructions(16,
                                                  {{"No parentheses UGAdm_1920", "Yes"},
                                                   {"Trailing space (GRAdm_1920) ", "Yes"},
                                                   {Value(7), "Yes"},
                                                   {},
                                                   {"Two (a) (UGComp_1920)", "Yes"}},
                                                  Value(), 24));
  WorkbookCheck got = check_workbook(wb, "2019-20");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(*got.tab_list, (Keys{"GRAdm_1920)", "a) (UGComp_1920"}));
  EXPECT_NE(report_json(got).find(R"("notes": "No notes provided.")"), std::string::npos);
  EXPECT_NE(report_json(got).find(R"({"Cohort": 7, )"), std::string::npos);
  // The empty data row becomes an all-NaN record, the same as a blank table row.
  EXPECT_NE(report_json(got).find(R"({"Cohort": NaN, "Able to provide?": NaN, )"),
            std::string::npos);
}

// Header cells may come in any order, and extra columns such as the one in E are ignored. Data are
// matched by header text, so the answer in column B here is read as "Able to provide?" and the
// report keeps the sheet's column order.
TEST(CheckWorkbook, HeaderOrderIsFreeButTheTextsAreExact) {
  std::vector<Value> permuted = {Value(), "Able to provide?", "Cohort",
                                 "If No, please explain:", "Extra in E"};
  FakeWorkbook ok_wb;
  ok_wb.add_sheet("Instructions_19-20",
                  instructions(16, {{"Yes", "UG (UGAdm_1920)"}}, Value(), 24, permuted));
  WorkbookCheck ok = check_workbook(ok_wb, "2019-20");
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(*ok.tab_list, (Keys{"UGAdm_1920"}));
  EXPECT_NE(report_json(ok).find(R"x({"Able to provide?": "Yes", "Cohort": "UG (UGAdm_1920)", )x"),
            std::string::npos);

  const std::string invalid =
      R"({"meta": "VORN workbook validation failed for 2019-20.", "status": "error", "error": )"
      R"({"type": "InvalidInstructionsSchema", "message": "The 'Instructions' table did not )"
      R"(include the necessary columns.", "expected_columns": ["Cohort", "Able to provide?", )"
      R"("If No, please explain:"]}})";
  // Each header fails the exact match in its own way: a trailing space, a missing column, a
  // repeated name and different case. All four give the same InvalidInstructionsSchema report and
  // no tab list.
  std::vector<std::vector<Value>> bad_headers = {
      {Value(), "Cohort ", "Able to provide?", "If No, please explain:"},
      {Value(), "Cohort", "Able to provide?"},
      {Value(), "Cohort", "Cohort", "If No, please explain:"},
      {Value(), "cohort", "Able to provide?", "If No, please explain:"}};
  for (const auto& header : bad_headers) {
    FakeWorkbook wb;
    wb.add_sheet("Instructions_19-20", instructions(16, five_rows(), Value(), 24, header));
    WorkbookCheck got = check_workbook(wb, "2019-20");
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(got.tab_list.has_value());
    EXPECT_EQ(report_json(got), invalid);
  }
}

// The sheet name follows the year asked for, so a sheet for 2024-25 does not satisfy a 2025-26
// check and gives InstructionSheetNotFound naming the expected sheet.
TEST(CheckWorkbook, ReportsAMissingInstructionsSheet) {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_24-25", instructions(16, five_rows(), Value(), 24));
  WorkbookCheck got = check_workbook(wb, "2025-26");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(report_json(got),
            R"({"meta": "VORN workbook validation failed for 2025-26.", "status": "error", )"
            R"("error": {"type": "InstructionSheetNotFound", "message": "Could not find expected )"
            R"(sheet Instructions_25-26. Please verify the sheet is included and spelled )"
            R"(correctly."}})");
  // The open-failure report is built without a workbook and needs only the year.
  EXPECT_EQ(detail::open_workbook_failed_report("2019-20"),
            R"({"meta": "VORN workbook validation failed for 2019-20.", "status": "error", )"
            R"("error": {"type": "OpenWorkbookFailed", "message": "Could not open workbook."}})");
}

// The sheet suffix is the year with its first two characters removed ("2019-20" gives "19-20").
// Here those two characters span more than two bytes, so removing two bytes would not find the
// sheet.
TEST(CheckWorkbook, YearTagDropsTwoCharactersNotTwoBytes) {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_19-20", instructions(16, five_rows(), Value(), 24));
  WorkbookCheck got = check_workbook(wb,
                                     "\xc3\xa9\xf0\x9f\x98\x80"
                                     "19-20");
  ASSERT_TRUE(got.ok) << report_json(got);
  EXPECT_EQ(*got.tab_list, (Keys{"UGAdm_1920", "GRAdm_1920"}));

  FakeWorkbook short_year;
  short_year.add_sheet("Instructions_", instructions(16, five_rows(), Value(), 24));
  // A year of just two characters leaves an empty suffix, so the sheet is named "Instructions_"
  // alone.
  EXPECT_TRUE(check_workbook(short_year, "\xc3\xa9x").ok);
}

// A workbook whose sheets cannot be read.
class BrokenWorkbook : public FakeWorkbook {
 public:
  // Both readers throw WorkbookError while the sheet list still names the sheet, so the failure is
  // reported as an unreadable sheet rather than a missing one.
  Table read_table(std::string_view, const BlockSpec&) override { throw WorkbookError("broken"); }
  Value read_cell(std::string_view, std::string_view) override { throw WorkbookError("broken"); }
};

TEST(CheckWorkbook, ReportsAnUnreadableInstructionsSheet) {
  BrokenWorkbook wb;
  wb.add_sheet("Instructions_19-20", {});
  WorkbookCheck got = check_workbook(wb, "2019-20");
  EXPECT_FALSE(got.ok);
  EXPECT_NE(report_json(got).find(R"("type": "FailedToOpenInstructionsSheet", "message": )"
                                  R"("Could not open instructions sheet.")"),
            std::string::npos);
}

// A successful check hands the table as read, with its notes, to the review workbook's metadata
// tab: rows in sheet order (blank rows included), Cohort cells as row labels, the other two
// columns in the sheet's order.
TEST(CheckWorkbook, HandsTheTableAsReadToTheMetadataTab) {
  // A blank Value, expected as the label and answer of an empty table row.
  const Value none;
  struct Case {
    const char* name;
    std::string year;
    std::string sheet;
    Rows rows;
    std::vector<Value> row_labels;
    std::vector<Value> headers;
    std::vector<Value> able;
    Value notes;
  };
  // Cohort comes last, so the row labels come from the third table column and the other two
  // columns keep sheet order.
  std::vector<Value> permuted = {Value(), "Able to provide?", "If No, please explain:", "Cohort"};
  const std::vector<Case> cases = {
      {"five rows",
       "2019-20",
       "Instructions_19-20",
       instructions(16, five_rows(), "Pulled from SIS \xe2\x80\x93 fall census", 24),
       {"Undergraduate Admissions (UGAdm_1920)", "Undergraduate Completers (UGComp_1920)",
        "Graduate Admissions (GRAdm_1920)", "Graduate Completers (GRComp_1920)",
        "Graduate Enrollment (GREnr_1920)"},
       {"Able to provide?", "If No, please explain:"},
       {"Yes", "No", "Yes", "yes", "Yes "},
       "Pulled from SIS \xe2\x80\x93 fall census"},
      {"three rows of 2025-26, a blank one among them",
       "2025-26",
       "Instructions_25-26",
       instructions(14, {{"UG (UGAdm_2526)", "Yes"}, {}, {Value(7), "No"}}, Value(42), 20),
       {"UG (UGAdm_2526)", none, Value(7)},
       {"Able to provide?", "If No, please explain:"},
       {"Yes", none, "No"},
       Value(42)},
      {"headers in another order, the sheet ending after the first row",
       "2019-20",
       "Instructions_19-20",
       instructions(16, {{"Yes", "Later", "GR (GRAdm_1920)"}}, Value(), 24, permuted),
       {"GR (GRAdm_1920)"},
       {"Able to provide?", "If No, please explain:"},
       {"Yes"},
       "No notes provided."},
  };
  // Compares cell by cell on same_key and on kind, so values of different kinds never match.
  auto same = [](const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
      if (!a[k].same_key(b[k]) || a[k].kind() != b[k].kind()) return false;
    return true;
  };
  for (const Case& c : cases) {
    FakeWorkbook wb;
    wb.add_sheet(c.sheet, c.rows);
    WorkbookCheck got = check_workbook(wb, c.year);
    ASSERT_TRUE(got.ok) << c.name;
    // A successful check holds an AvailabilityReport in its report variant; std::get throws if it
    // holds an error instead.
    const auto& report = std::get<AvailabilityReport>(got.report);
    EXPECT_EQ(report.year, c.year) << c.name;
    const ReportSpec spec = analysis("book.xlsx", report, 0);
    // The metadata tab is keyed "meta" and holds an availability table and a notes table.
    const TabSpec& tab = spec.at("meta");
    const ReportTable& avail = std::get<TableSpec>(tab.at("availability")).table;
    EXPECT_TRUE(same(avail.row_labels, c.row_labels)) << c.name;
    std::vector<Value> headers;
    // Only the first level of each column label is compared, which is the header text.
    for (const auto& labels : avail.col_labels) headers.push_back(labels.at(0));
    EXPECT_EQ(headers, c.headers) << c.name;
    // cells.at(0) is the first column after the row labels, which is "Able to provide?" in every
    // case here.
    EXPECT_TRUE(same(avail.cells.at(0), c.able)) << c.name;
    const ReportTable& notes = std::get<TableSpec>(tab.at("notes")).table;
    // The notes table's only cell is the notes value, or "No notes provided." when the sheet has
    // none.
    EXPECT_TRUE(same(notes.cells.at(0), {c.notes})) << c.name;
  }
}

// verify_includes_data returns true when no cell holds a value: no columns, a column with no rows,
// or rows that are all blank. A single 0 cell makes it false, since 0 is a value, not a blank.
TEST(VerifyIncludesData, IsTrueOnlyForTablesWithoutAnyValue) {
  Table no_rows;
  no_rows.set("stu_id", Column());
  Table blank_rows;
  blank_rows.set("stu_id", Column({Value(), Value()}));
  blank_rows.set("sex", Column({Value(), Value()}));
  Table one_value = blank_rows;
  one_value.set("sex", Column({Value(), Value(0)}));
  EXPECT_TRUE(verify_includes_data(Table()));
  EXPECT_TRUE(verify_includes_data(no_rows));
  EXPECT_TRUE(verify_includes_data(blank_rows));
  EXPECT_FALSE(verify_includes_data(one_value));
}

}  // namespace
}  // namespace vorn
