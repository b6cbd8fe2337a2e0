/*
 * Tests how validation results become findings located on the sheet: cell references and geometry,
 * value findings per cell, and the folding of empty rows. It also covers cell text, allowed-value
 * text and rule findings. table builds columns with inferred types, rules_of takes the 2019-20
 * UGAdm codebook entries for the named columns, and finding_of returns a column's first finding or
 * null. Value tests run check_worksheet_schema_and_values, while rule tests feed
 * run_business_rules output into locate_violations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constants/values.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "validators/findings.hpp"
#include "validators/logic_validator.hpp"
#include "validators/values_validator.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;
using Rows = std::vector<uint32_t>;
using Rules = OrderedMap<std::string, ValueSet>;

Table table(std::vector<std::pair<std::string, Cells>> cols) {
  Table t;
  for (auto& [name, cells] : cols) t.set(name, Column::infer(std::move(cells)));
  return t;
}

Rules rules_of(const std::vector<std::string>& names) {
  Codebook book = codebook("2019-20");
  Rules out;
  for (const auto& n : names) out.insert_or_assign(n, book.at("UGAdm").at(n));
  return out;
}

const ValueFinding* finding_of(const WorksheetCheck& check, const std::string& column) {
  for (const ValueFinding& f : check.findings)
    if (f.column == column) return &f;
  return nullptr;
}

// Column numbers are zero-based, and letters count in base 26 with no zero digit: 25 is Z, 26 is
// AA, 702 is AAA, and 16383 is XFD. cell_ref takes the zero-based column and the row as given.
TEST(CellRef, LettersRunFromAToXfd) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "A"},   {25, "Z"},   {26, "AA"},   {51, "AZ"},
      {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& [col, letters] : cases) EXPECT_EQ(column_letters(col), letters) << col;
  EXPECT_EQ(cell_ref(1, 7), "B7");
}

TEST(SheetGeometry, MapsTableRowsAndColumnsToTheSheet) {
  // Table row 0 lands on sheet row 5, one past header row 4. Column index 0 lands on 2, so
  // race_eth.1 at index 3 lands on 5, and a name not in the list gives -1.
  SheetGeometry g{"Template_UGAdm", 4, 2, {"stu_id", "race_eth", "Unnamed: 4", "race_eth.1"}};
  EXPECT_EQ(g.sheet_row(0), 5u);
  EXPECT_EQ(g.sheet_row(9), 14u);
  EXPECT_EQ(g.sheet_col("stu_id"), 2);
  EXPECT_EQ(g.sheet_col("race_eth.1"), 5);
  EXPECT_EQ(g.sheet_col("sex"), -1);
}

// Each kind of value finding locates exactly the cells that break the check; blank cells and
// other cells a column does not accept are separate findings.
using Found = std::vector<std::pair<FindingKind, Rows>>;
// One column under test, its cells, and the findings expected from it in order, each with
// zero-based rows.
struct ValueCase {
  const char* what;
  std::string column;
  Cells cells;
  Found found;
};

// Each case fills only the tested column with its cells, and every other column holds accepted
// values, so any finding must come from that column.
TEST(ValueFindings, LocateEveryBreakingCell) {
  // In these cases, sat_math accepts -1 but flags 850 and text as out of range. A lone blank ID is
  // not non-numeric, yet blank IDs (rows 1 and 3) count as repeats of each other alongside the two
  // 101s.
  const std::vector<ValueCase> cases = {
      {"invalid codes and blanks",
       "race_eth",
       {1, 9, Value(), 9, 2},
       {{FindingKind::BlankValue, {2}}, {FindingKind::InvalidValue, {1, 3}}}},
      {"a text and a score out of range",
       "sat_math",
       {650, -1, 850, "abc"},
       {{FindingKind::OutOfRange, {2, 3}}}},
      {"blank sex cells are a note",
       "sex",
       {0, Value(), 1, Value()},
       {{FindingKind::BlankFilled, {1, 3}}}},
      {"sex blanks beside a bad code are left out",
       "sex",
       {0, Value(), 2, 1},
       {{FindingKind::InvalidValue, {2}}}},
      {"non-numeric student IDs",
       "stu_id",
       {101, "A7", Value(), "x"},
       {{FindingKind::NonNumericId, {1, 3}}}},
      {"every cell of every repeated ID",
       "stu_id",
       {101, Value(), 102, Value(), 101, 103},
       {{FindingKind::DuplicateId, {0, 1, 3, 4}}}},
  };
  for (const ValueCase& c : cases) {
    std::vector<std::string> names = {"race_eth", "sex", "sat_math"};
    std::vector<std::pair<std::string, Cells>> cols;
    const size_t n = c.cells.size();
    cols.push_back({"stu_id", c.column == "stu_id" ? c.cells : Cells{}});
    if (c.column != "stu_id")
      for (size_t i = 0; i < n; ++i) cols.back().second.push_back(Value(int64_t(1000 + i)));
    for (const auto& name : names)
      cols.push_back(
          {name, name == c.column ? c.cells : Cells(n, Value(name == "sat_math" ? 650 : 1))});
    WorksheetCheck check = check_worksheet_schema_and_values(table(cols), rules_of(names), false);
    Found found;
    for (const ValueFinding& f : check.findings) {
      EXPECT_EQ(f.column, c.column) << c.what;
      EXPECT_FALSE(f.finding.empty()) << c.what;
      EXPECT_FALSE(f.what_to_do.empty()) << c.what;
      found.emplace_back(f.kind, f.rows);
    }
    // Findings are compared as a sequence, so their order matters.
    EXPECT_EQ(found, c.found) << c.what;
  }
}

// Rows without a value (white space counts as none) are one finding: their blank cells are not
// listed again, nor their blank IDs as repeats of each other. A cell the checks reject stays
// listed, and the review rows are those of the same table without the folding.
TEST(ValueFindings, EmptyRowsAreOneFinding) {
  const Value no;
  // Rows 1, 3, 4 and 6 hold only blanks or white space, so they form the EmptyRows finding, while
  // row 5 has an ID but a blank race_eth. The white-space cells in rows 4 and 6 are still rejected
  // as invalid values.
  Table t = table({{"stu_id", {1, no, 2, no, no, 3, no}},
                   {"race_eth", {1, no, 9, no, Value(" "), no, no}},
                   {"sex", {0, no, 1, no, no, no, Value("\t")}}});
  WorksheetCheck check = check_worksheet_schema_and_values(t, rules_of({"race_eth", "sex"}), false);
  Found found;
  for (const ValueFinding& f : check.findings) found.emplace_back(f.kind, f.rows);
  EXPECT_EQ(found, (Found{{FindingKind::EmptyRows, {1, 3, 4, 6}},
                          {FindingKind::BlankValue, {5}},
                          {FindingKind::InvalidValue, {2, 4}},
                          {FindingKind::InvalidValue, {6}}}));
  // The folded finding is not tied to one column.
  EXPECT_EQ(check.findings[0].column, "All columns");
  // The review still reports the repeated blank IDs and every blank.
  std::vector<std::string> statuses;
  for (const ReviewRow& r : check.rows) statuses.push_back(r.column + ": " + r.status);
  EXPECT_EQ(statuses, (std::vector<std::string>{"stu_id: Duplicate values for Student ID",
                                                "race_eth: Invalid values found",
                                                "sex: Invalid values found"}));
}

TEST(ValueFindings, EmptyRowBlocksAndTexts) {
  using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;
  // Sorted rows split into inclusive runs of consecutive numbers, so 3, 4 and 5 become 3-5.
  EXPECT_EQ(row_blocks({}), Blocks{});
  EXPECT_EQ(row_blocks({3, 4, 5, 9, 11, 12}), (Blocks{{3, 5}, {9, 9}, {11, 12}}));
  // One row gets singular wording and a range gets plural wording.
  EXPECT_EQ(empty_rows_text(418, 422), "Empty rows 418-422: delete them, or fill in the students");
  EXPECT_EQ(empty_rows_text(418, 418), "Empty row 418: delete it, or fill in the student");
  // The loop walks the enum's underlying values from InvalidValue to EmptyRows, and each must have
  // plain text.
  for (auto kind = uint8_t(FindingKind::InvalidValue); kind <= uint8_t(FindingKind::EmptyRows);
       ++kind)
    EXPECT_FALSE(plain_finding(FindingKind(kind)).empty()) << int(kind);
}

// A cell as a spreadsheet shows it.
TEST(ValueFindings, CellText) {
  // Whole reals print without a decimal point, and booleans print as TRUE or FALSE. White space is
  // kept.
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(), ""},
      {Value(9.0), "9"},
      {Value(int64_t(-3)), "-3"},
      {Value(2.5), "2.5"},
      {Value("NA"), "NA"},
      {Value::boolean(true), "TRUE"},
      {Value::boolean(false), "FALSE"},
      {Value(" "), " "},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(cell_text(v), text) << text;
}

// Each broken rule says what the dependent column must hold, in plain words.
TEST(RuleFindings, PlainWordsOfEachKindOfRule) {
  // Row 0 is not admitted yet has adm_proc 1, and row 1 is admitted yet has adm_proc -3. Each
  // breaks a different rule on the same columns, and each finding states the values allowed.
  Table ug = table(
      {{"stu_id", {1, 2}}, {"adm_stat", {0, 1}}, {"adm_proc", {1, -3}}, {"enr_stat", {-3, 1}}});
  TableMap data;
  data.insert_or_assign("UGAdm", ug);
  std::vector<RuleFinding> found =
      locate_violations(run_business_rules(data, logic_rules()), logic_rules());
  std::vector<std::string> words;
  for (const RuleFinding& f : found) words.push_back(f.dependent_column + ": " + f.finding);
  EXPECT_EQ(words, (std::vector<std::string>{"adm_proc: Must be -1, 1, 2 or 3 where adm_stat = 1",
                                             "adm_proc: Must be -3 where adm_stat = 0"}));
}

TEST(ValueFindings, SheetAndHeaderFindingsHaveNoCellRows) {
  // Header matching is case-sensitive: Race_eth does not stand for race_eth. So race_eth is
  // missing and Race_eth is unexpected, both without rows.
  Table t = table({{"stu_id", {1, 2}}, {"Race_eth", {1, 1}}, {"sex", {1, 0}}});
  WorksheetCheck check = check_worksheet_schema_and_values(t, rules_of({"race_eth", "sex"}), false);
  ASSERT_NE(finding_of(check, "race_eth"), nullptr);
  EXPECT_EQ(finding_of(check, "race_eth")->kind, FindingKind::MissingColumn);
  ASSERT_NE(finding_of(check, "Race_eth"), nullptr);
  EXPECT_EQ(finding_of(check, "Race_eth")->kind, FindingKind::UnexpectedColumn);
  EXPECT_TRUE(finding_of(check, "Race_eth")->rows.empty());
  EXPECT_EQ(finding_of(check, "sex"), nullptr);  // a plain pass locates nothing

  // An empty table, with true passed, gives a single EmptyWorksheet finding and nothing else.
  WorksheetCheck empty = check_worksheet_schema_and_values(Table(), rules_of({"sex"}), true);
  ASSERT_EQ(empty.findings.size(), 1u);
  EXPECT_EQ(empty.findings[0].kind, FindingKind::EmptyWorksheet);
}

TEST(ValueFindings, AllowedTextListsCodesAndRange) {
  Codebook book = codebook("2019-20");
  // The race_eth text lists code 1 but not 9, and sat_math's text states its range. The long cip4
  // list is kept to 300 characters or fewer.
  std::string race = allowed_text(book.at("UGAdm").at("race_eth"));
  EXPECT_NE(race.find("1 "), std::string::npos) << race;
  EXPECT_EQ(race.find("9 "), std::string::npos) << race;
  std::string sat = allowed_text(book.at("UGAdm").at("sat_math"));
  EXPECT_NE(sat.find("from 200 to 800"), std::string::npos) << sat;
  EXPECT_LE(allowed_text(book.at("GRAdm").at("cip4")).size(), 300u);
}

TEST(RuleFindings, KeepTheViolatingRowsAndTheAwardedColumn) {
  // Only row 1 breaks the admissions rule: it is not admitted but has adm_proc 2. Row 0 receives
  // 600 against an award of 500 and is the only aid row flagged. Row 1's equal amounts pass, and
  // row 2's -3 award does not flag it.
  Table t = table({{"adm_stat", {1, 0, 0}},
                   {"adm_proc", {1, 2, -3}},
                   {"enr_stat", {1, -3, -3}},
                   {"needaid_award", {500, 100, -3}},
                   {"needaid_recd", {600, 100, 50}}});
  TableMap datasets;
  datasets.insert_or_assign("UGAdm", t);
  std::vector<RuleFinding> found =
      locate_violations(run_business_rules(datasets, logic_rules()), logic_rules());
  const RuleFinding* proc = nullptr;
  const RuleFinding* aid = nullptr;
  for (const RuleFinding& f : found) {
    if (f.dependent_column == "adm_proc") proc = &f;
    if (f.dependent_column == "needaid_recd" && f.driver_column == "needaid_award") aid = &f;
  }
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->rows, Rows({1}));
  // awarded_column is filled only for the received-against-awarded rule.
  EXPECT_TRUE(proc->awarded_column.empty());
  ASSERT_NE(aid, nullptr);
  EXPECT_EQ(aid->rows, Rows({0}));
  EXPECT_EQ(aid->awarded_column, "needaid_award");
}

}  // namespace
}  // namespace vorn
