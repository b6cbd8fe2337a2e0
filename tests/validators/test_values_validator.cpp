/*
 * Exercises the per-worksheet checks. check_worksheet_schema_and_values takes a loaded table and
 * the codebook rules for its columns, and returns review rows, a validated copy of the table and
 * any blank fills. review_summary turns those rows into a continue-or-throw decision, and
 * review_file_json writes them out as JSON. Helper functions build tables with inferred column
 * types, pull rules from a year's codebook and fetch one row's list of invalid values. The tests
 * cover student IDs, the order and form of listed invalid values, booleans, infinities, blank sex
 * filling, missing and unexpected columns, and CIP code normalisation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "constants/values.hpp"
#include "core/errors.hpp"
#include "pre_processing/load_transform.hpp"
#include "validators/values_validator.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;
using Rules = OrderedMap<std::string, ValueSet>;

// Column::infer picks each column's type from its cells, and the checks depend on that type; for
// example, a number column with a blank holds 9 as 9.0.
Table table(std::vector<std::pair<std::string, Cells>> cols) {
  Table t;
  for (auto& [name, cells] : cols) t.set(name, Column::infer(std::move(cells)));
  return t;
}

// Rules come from the year's codebook in the order of names; at() throws if the dataset or a
// column is absent, which fails the test.
Rules rules_of(const std::string& dataset, const std::vector<std::string>& names,
               const std::string& year = "2019-20") {
  Codebook book = codebook(year);
  Rules out;
  for (const auto& n : names) out.insert_or_assign(n, book.at(dataset).at(n));
  return out;
}

// Returns the first review row for the column, or throws std::out_of_range when there is none so
// that a missing row fails the test.
const ReviewRow& row_of(const WorksheetCheck& check, const std::string& column) {
  for (const auto& r : check.rows)
    if (r.column == column) return r;
  throw std::out_of_range("no review row for " + column);
}

// Only rows that list values hold a vector; std::get throws on the string or empty forms.
std::vector<Value> list_of(const ReviewRow& row) {
  return std::get<std::vector<Value>>(row.invalid_values);
}

// Kinds and values must both match (9.0 is not 9 in the file).
void expect_cells(const std::vector<Value>& got, const std::vector<Value>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].kind(), want[k].kind()) << k;
    EXPECT_EQ(got[k].to_text(), want[k].to_text()) << k;
  }
}

// normalize_invalid_values removes blanks and, when any were present, appends one "blanks / null
// values" marker at the end. reported keeps the other values in input order, and non_missing drops
// both the blanks and the marker.
TEST(NormalizeInvalidValues, PutsTheBlanksMarkerLast) {
  NormalizedInvalid both = detail::normalize_invalid_values({Value(9.0), Value(), Value("x")});
  expect_cells(both.reported, {9.0, "x", "blanks / null values"});
  EXPECT_TRUE(both.has_missing);
  expect_cells(both.non_missing, {9.0, "x"});
  expect_cells(detail::normalize_invalid_values({Value()}).reported, {"blanks / null values"});
  NormalizedInvalid none = detail::normalize_invalid_values({Value(850), Value("abc")});
  expect_cells(none.reported, {850, "abc"});
  EXPECT_FALSE(none.has_missing);
}

// A table with columns but no rows yields one "All columns" row and no per-column rows; nothing is
// filled and the validated table keeps the input's column names.
TEST(CheckWorksheet, EmptySheetGivesOneRowAndNothingElse) {
  Table df = table({{"stu_id", {}}, {"race_eth", {}}});
  WorksheetCheck got = check_worksheet_schema_and_values(df, rules_of("UGAdm", {"race_eth"}), true);
  ASSERT_EQ(got.rows.size(), 1u);
  EXPECT_EQ(got.rows[0].column, "All columns");
  EXPECT_EQ(got.rows[0].status, "Empty worksheet");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(got.rows[0].invalid_values));
  EXPECT_EQ(got.rows[0].resolution,
            "Data are marked as available for this worksheet on the instructions tab but the "
            "worksheet contains no data. If it is supposed to be empty, please mark \"No\" for "
            "this tab on the instructions sheet under \"Able to provide?\"");
  EXPECT_TRUE(got.blank_fill.empty());
  EXPECT_EQ(got.validated.names(), df.names());
}

// Each case pairs a stu_id column with an all-zero sex column that passes, so any leading row
// comes from the ID check. Two blanks count as duplicates, and numeric texts are converted before
// the duplicate test, so "101" and 101 collide. Any non-numeric cell, a boolean included, gives
// the non-numeric status with an empty string, even when duplicates are also present.
TEST(CheckWorksheet, StudentIdentifiers) {
  struct Case {
    Cells ids;
    const char* status;  // nullptr: no stu_id row
    InvalidValues invalid;
  } cases[] = {
      {{101, 102, 103}, nullptr, {}},
      {{101, 102, 101}, "Duplicate values for Student ID", std::string("Duplicates")},
      {{101, Value(), Value()}, "Duplicate values for Student ID", std::string("Duplicates")},
      {{101, 101.0, "x"}, "Non-numeric values included in student ID column.", std::string()},
      {{101, "A7"}, "Non-numeric values included in student ID column.", std::string()},
      {{"101", "102"}, nullptr, {}},
      {{"101", 101}, "Duplicate values for Student ID", std::string("Duplicates")},
      {{101, Value(true)}, "Non-numeric values included in student ID column.", std::string()},
  };
  for (const auto& c : cases) {
    Cells sex(c.ids.size(), Value(0));
    Table df = table({{"stu_id", c.ids}, {"sex", sex}});
    WorksheetCheck got = check_worksheet_schema_and_values(df, rules_of("UGAdm", {"sex"}), false);
    // The ID row, when there is one, is the first row.
    bool has_row = got.rows.front().column == "stu_id";
    ASSERT_EQ(has_row, c.status != nullptr) << c.ids.front().to_text();
    if (!has_row) continue;
    EXPECT_EQ(got.rows.front().status, c.status);
    EXPECT_EQ(got.rows.front().invalid_values, c.invalid);
  }
  // Numeric texts become numbers; a non-numeric column stays as read.
  Table df = table({{"stu_id", {"101", "102"}}});
  EXPECT_EQ(check_worksheet_schema_and_values(df, {}, false).validated.col("stu_id").dtype(),
            Dtype::Int);
  df = table({{"stu_id", {"101", "A7"}}});
  EXPECT_EQ(check_worksheet_schema_and_values(df, {}, false).validated.at(0, "stu_id"),
            Value("101"));
  // No stu_id column at all.
  WorksheetCheck none = check_worksheet_schema_and_values(table({{"sex", {0}}}), {}, false);
  // A missing stu_id column is reported first, with the missing-column status.
  EXPECT_EQ(none.rows.front().column, "stu_id");
  EXPECT_EQ(none.rows.front().status, "Missing from DataFrame");
}

// Each column's invalid values are listed once, in the order they first appear, with the blank
// marker last.
TEST(CheckWorksheet, ListsInvalidValuesInOrderOfFirstAppearance) {
  Table df = table({{"stu_id", {1, 2, 3, 4, 5}},
                    {"race_eth", {1, 9, Value(), 9, 2}},
                    {"sat_math", {650, -1, 850, "abc", 850}},
                    {"tuit_fees", {250.5, -3, 0, 1e9, -1}},
                    {"adm_stat", {"1", "0", "1", Value(), "1"}},
                    {"fam_incm", {1.0, 2.0, 3.5, 1.0, 2.0}}});
  WorksheetCheck got = check_worksheet_schema_and_values(
      df, rules_of("UGAdm", {"race_eth", "sat_math", "tuit_fees", "adm_stat", "fam_incm"}), false);
  // There are five rows, one per rule column, because the unique IDs add no stu_id row.
  ASSERT_EQ(got.rows.size(), 5u);
  EXPECT_EQ(row_of(got, "race_eth").status, "Invalid values found");
  EXPECT_EQ(row_of(got, "race_eth").resolution,
            "Please correct or recode values to match the expected categories.");
  // The blank makes race_eth a real column, so 9 is listed as 9.0.
  expect_cells(list_of(row_of(got, "race_eth")), {9.0, "blanks / null values"});
  // sat_math lists 850 once and "abc" after it; 650 and -1 are not listed under the 2019-20 rules.
  expect_cells(list_of(row_of(got, "sat_math")), {850, "abc"});
  // A passing column holds the empty variant, not an empty vector.
  EXPECT_EQ(row_of(got, "tuit_fees").status, "Passed");
  EXPECT_EQ(row_of(got, "tuit_fees").resolution, "No action needed.");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(row_of(got, "tuit_fees").invalid_values));
  // Numeric texts are converted first, so only the blank is invalid.
  expect_cells(list_of(row_of(got, "adm_stat")), {"blanks / null values"});
  // The blank keeps the converted adm_stat column real rather than integer.
  EXPECT_EQ(got.validated.col("adm_stat").dtype(), Dtype::Real);
  // fam_incm accepts 1.0 and 2.0 as codes but not 3.5.
  expect_cells(list_of(row_of(got, "fam_incm")), {3.5});
  EXPECT_TRUE(got.blank_fill.empty());
}

// A boolean cell is never the number 1 or 0: in a column of codes or of a range it is an
// invalid value of its own, listed as the boolean, and it keeps a column from being converted.
TEST(CheckWorksheet, BooleansAreInvalidWhateverTheCodesOrRange) {
  const struct Case {
    const char* column;
    Cells cells;
    Cells invalid;
  } cases[] = {
      {"race_eth", {1, Value(true), 2, Value(true)}, {true}},
      {"sex", {Value(false), Value(true)}, {false, true}},
      {"sat_math", {650, Value(true), 1, Value()}, {true, 1, "blanks / null values"}},
      {"tuit_fees", {100, Value(false), 0}, {false}},
      {"adm_stat", {"1", Value(true), "0"}, {"1", true, "0"}},
  };
  // A boolean is listed as a boolean, not as 1 or 0. In sat_math the integer 1 is still listed on
  // its own, and in adm_stat the boolean stops the numeric-text conversion, so "1" and "0" are
  // listed as texts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Cells ids;
    // IDs 1 to n are unique, so the ID check adds no row of its own.
    for (size_t i = 0; i < c.cells.size(); ++i) ids.emplace_back(static_cast<int>(i + 1));
    Table df = table({{"stu_id", ids}, {c.column, c.cells}});
    WorksheetCheck got =
        check_worksheet_schema_and_values(df, rules_of("UGAdm", {c.column}), false);
    EXPECT_EQ(row_of(got, c.column).status, "Invalid values found");
    expect_cells(list_of(row_of(got, c.column)), c.invalid);
    EXPECT_TRUE(got.blank_fill.empty());
  }
}

TEST(CheckWorksheet, InfinitiesAreInvalidWhateverTheRange) {
  // Amounts accept any number from 0 up; an infinity, stored as a number or as a text that
  // reads as one, is still invalid and shown by its text. Huge finite amounts pass.
  const double inf = std::numeric_limits<double>::infinity();
  // Among the needaid_award texts, "inf" reads as an infinity, while the long integer text and
  // "1e19" read as finite amounts and pass.
  Table df = table({{"stu_id", {1, 2, 3, 4}},
                    {"tuit_fees", {Value(inf), 1e308, Value(-inf), Value(inf)}},
                    {"needaid_award", {"inf", "9223372036854775807", "1e19", "-1"}},
                    {"race_eth", {1, Value(inf), 2, 3}},
                    {"sex", {0, Value(inf), Value(), 1}}});
  WorksheetCheck got = check_worksheet_schema_and_values(
      df, rules_of("UGAdm", {"tuit_fees", "needaid_award", "race_eth", "sex"}), false);
  EXPECT_EQ(row_of(got, "tuit_fees").status, "Invalid values found");
  // The two positive infinities are listed once, then -inf, in first-appearance order.
  expect_cells(list_of(row_of(got, "tuit_fees")), {"inf", "-inf"});
  expect_cells(list_of(row_of(got, "needaid_award")), {"inf"});
  expect_cells(list_of(row_of(got, "race_eth")), {"inf"});
  // Blank sex cells are not filled while another invalid value stands.
  expect_cells(list_of(row_of(got, "sex")), {"inf"});
  EXPECT_TRUE(got.blank_fill.empty());
}

// When sex has blanks and no other invalid value, the blanks are filled with -103 in the validated
// copy and blank_fill records the fill. The row still passes, and the blank marker is still
// listed.
TEST(CheckWorksheet, FillsBlankSexWhenNothingElseIsWrong) {
  Table df = table({{"stu_id", {1, 2, 3, 4}}, {"sex", {0, Value(), 1, Value()}}});
  WorksheetCheck got = check_worksheet_schema_and_values(df, rules_of("UGAdm", {"sex"}), false);
  const ReviewRow& sex = row_of(got, "sex");
  EXPECT_EQ(sex.status, "Passed");
  expect_cells(list_of(sex), {"blanks / null values"});
  EXPECT_EQ(sex.resolution,
            "'sex' column includes null values. The operation will continue but these rows will "
            "be dropped/ignored.");
  EXPECT_EQ(got.blank_fill.keys(), (std::vector<std::string>{"sex"}));
  EXPECT_EQ(got.blank_fill.at("sex"), Value(-103));
  // The fill makes the column real, so 0 and 1 come back as 0.0 and 1.0.
  expect_cells(got.validated.col("sex").cells(), {0.0, -103.0, 1.0, -103.0});
  EXPECT_TRUE(df.at(1, "sex").is_missing()) << "the input table is not changed";

  // With an invalid code in the column, no fill happens and the blank stays missing.
  Table bad = table({{"stu_id", {1, 2, 3, 4}}, {"sex", {0, 2, Value(), 1}}});
  WorksheetCheck invalid =
      check_worksheet_schema_and_values(bad, rules_of("UGAdm", {"sex"}), false);
  EXPECT_EQ(row_of(invalid, "sex").status, "Invalid values found");
  expect_cells(list_of(row_of(invalid, "sex")), {2.0});
  EXPECT_TRUE(invalid.blank_fill.empty());
  EXPECT_TRUE(invalid.validated.at(2, "sex").is_missing());
}

// Rows come in a fixed order: rule columns in rule order, missing ones included, then the table's
// other columns, in table order, as unexpected; stu_id falls in neither group. A name that differs
// only by case, has a ".1" suffix or is an "Unnamed" header is still unexpected.
TEST(CheckWorksheet, MissingAndUnexpectedColumns) {
  Table df = table({{"stu_id", {1}},
                    {"Race_eth", {1}},
                    {"sex", {0}},
                    {"race_eth.1", {1}},
                    {"comp_100", {1}},
                    {"Unnamed: 5", {Value()}}});
  WorksheetCheck got = check_worksheet_schema_and_values(
      df, rules_of("UGAdm", {"race_eth", "sex"}, "2024-25"), false);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& r : got.rows) rows.emplace_back(r.column, r.status);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                      {"race_eth", "Missing from DataFrame"},
                      {"sex", "Passed"},
                      {"Race_eth", "Unexpected columns"},
                      {"race_eth.1", "Unexpected columns"},
                      {"comp_100", "Unexpected columns"},
                      {"Unnamed: 5", "Unexpected columns"}}));
  EXPECT_EQ(got.rows[0].resolution,
            "Please verify that this column is included and correctly named in the input data.");
  EXPECT_EQ(got.rows[2].resolution,
            "Please verify that this column should be included. Some possible reasons for this "
            "error include a typo in the column name, different casing (e.g., uppercase, "
            "lowercase) than expected, or a duplicate column.");
}

// For GRAdm the type registry rewrites cip4 as text with two decimals, so 13.1 and the number 13
// become "13.10" and "13.00". A text already in that form is kept and blanks stay blank. The check
// then compares these texts with the codebook codes.
TEST(CheckWorksheet, CipCodesAreCheckedAsNormalisedTexts) {
  Table df =
      table({{"stu_id", {1, 2, 3, 4, 5, 6}}, {"cip4", {13.01, "13.01", 13.1, Value(), 99.99, 13}}});
  df = detail::apply_type_registry(df, "GRAdm");
  expect_cells(df.col("cip4").cells(), {"13.01", "13.01", "13.10", Value(), "99.99", "13.00"});
  WorksheetCheck got = check_worksheet_schema_and_values(df, rules_of("GRAdm", {"cip4"}), false);
  // "13.00" and the blank are the only values here outside the GRAdm codes.
  expect_cells(list_of(row_of(got, "cip4")), {"13.00", "blanks / null values"});
  // The UGAdm registry leaves cip4 as a number.
  EXPECT_EQ(detail::apply_type_registry(table({{"cip4", {13.1}}}), "UGAdm").at(0, "cip4"),
            Value(13.1));
}

// Builds a review row with only the status chosen by the test; the column, resolution and dataset
// are fixed and no values are listed.
ReviewRow with_status(const char* status) {
  return {"c", status, {}, "r", "UGAdm"};
}

// review_summary continues when every row passed, and also with a "Warning" row, using the CIP
// message instead. Any other status throws ValidationError, and so does an empty list.
TEST(ReviewSummary, ContinuesOnlyWhenEveryStatusPassed) {
  ReviewDecision ok = review_summary({with_status("Passed"), with_status("Passed")});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "Passed values and formatting checks. Continue?");
  ReviewDecision warn = review_summary({with_status("Passed"), with_status("Warning")});
  EXPECT_TRUE(warn.ok);
  EXPECT_EQ(warn.message,
            "The dataset included invalid/unknown CIP codes. Please review. If you continue, rows "
            "with invalid CIP codes will be dropped. Continue?");
  for (const char* bad : {"Unexpected columns", "Empty worksheet", "Invalid values found"}) {
    try {
      review_summary({with_status("Passed"), with_status(bad)});
      // This line is reached only if review_summary did not throw.
      ADD_FAILURE() << bad;
    } catch (const ValidationError& e) {
      EXPECT_STREQ(e.what(),
                   "We have encountered value/formatting errors in your dataset. Please review "
                   "the error report, correct the errors, then re-upload.");
    }
  }
  EXPECT_THROW(review_summary({}), ValidationError);
}

// Keys are written in a fixed order with four-space indents. A slash is escaped as \/, the empty
// variant becomes null, an empty string stays "", and the real 9.0 keeps its decimal.
TEST(ReviewFileJson, WritesEveryKindOfRow) {
  ReviewFile rows = {
      {"stu_id", "Duplicate values for Student ID", std::string("Duplicates"), "Unique.", "GRAdm"},
      {"stu_id", "Non-numeric values included in student ID column.", std::string(), "N.", "GRAdm"},
      {"race_eth", "Invalid values found", std::vector<Value>{9.0, "blanks / null values"}, "Fix.",
       "UGAdm"},
      {"sex", "Passed", std::monostate{}, "No action needed.", "UGAdm"}};
  EXPECT_EQ(review_file_json(rows), R"([
    {
        "Column":"stu_id",
        "Status":"Duplicate values for Student ID",
        "Invalid Values":"Duplicates",
        "Resolution":"Unique.",
        "dataset":"GRAdm"
    },
    {
        "Column":"stu_id",
        "Status":"Non-numeric values included in student ID column.",
        "Invalid Values":"",
        "Resolution":"N.",
        "dataset":"GRAdm"
    },
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            9.0,
            "blanks \/ null values"
        ],
        "Resolution":"Fix.",
        "dataset":"UGAdm"
    },
    {
        "Column":"sex",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
        "dataset":"UGAdm"
    }
])");
}

}  // namespace
}  // namespace vorn
