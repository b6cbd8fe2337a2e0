// Generated workbooks with faults built in: each run stops where the checks find the fault,
// with exactly the log lines, files and report texts that finding calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

using testing::list_folder;
using testing::read_file;
using testing::split_lines;

// Expected files of the output folder: name → content, or nullopt where only its presence counts.
using Files = std::map<std::string, std::optional<std::string>>;

// One parameter of EndToEndFault: the generator makes a workbook for year with args, the program
// is run on it, and the run must end with status, with the starting line followed by log on
// standard error, and with exactly the files named in files.
struct FaultCase {
  std::string name;
  std::string year;               // the academic year of the run
  std::vector<std::string> args;  // generator options
  // The expected exit status: 1 for every stop below, 0 for the two cases that finish with empty
  // outputs (AllNo and NoCohorts).
  int status;
  std::vector<std::string> log;  // the lines after the starting line
  // The names here must be all of the report files of the output folder; contents are compared
  // only where one is given.
  Files files;
  // Left empty, the program gets year; only WorkbookOfAnotherYear sets it, so that the workbook of
  // one year is run as another.
  std::string run_year = "";  // the year given to the program when it differs
};

// GoogleTest finds this overload for the parameter type and prints only the case name in failure
// messages, instead of the bytes of the whole struct with its long expected texts.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// The four cohorts of a full year, as given to passed_rows by several_findings.
const std::vector<std::string> FOUR = {"UGAdm", "UGComp", "GRAdm", "GRComp"};

// The log of a run stopped by the value checks: the first five lines of a passing run, then the
// stop error in place of everything that would follow.
std::vector<std::string> value_stop_log() {
  std::vector<std::string> log = passing_log();
  log.resize(5);  // up to "Review summary written successfully."
  log.push_back(error(VALUE_STOP));
  return log;
}

// The rule stop comes three lines later than the value stop, so eight lines of the passing log are
// kept before the error.
std::vector<std::string> rule_stop_log() {
  std::vector<std::string> log = passing_log();
  log.resize(8);  // up to "Business rules summary written successfully."
  log.push_back(error(RULE_STOP));
  return log;
}

// Every value stop exits with 1 and leaves review_file.json as its only report file, compared byte
// for byte with review; run_year stays empty.
FaultCase value_case(std::string name, std::string year, std::vector<std::string> args,
                     std::string review) {
  return {std::move(name),  std::move(year),
          std::move(args),  1,
          value_stop_log(), {{"review_file.json", std::move(review)}}};
}

// The same report text is expected twice: as the second error line of the log and as the whole
// content of workbook.json.
FaultCase workbook_case(std::string name, std::string year, std::vector<std::string> args,
                        std::string report, std::string run_year = "") {
  return {std::move(name),
          std::move(year),
          std::move(args),
          1,
          {error("Workbook validation failed."), error(report)},
          {{"workbook.json", report}},
          std::move(run_year)};
}

// The case with `line` logged first (a warning before the check's own lines).
FaultCase with_first_line(FaultCase c, std::string line) {
  // Inserting at the front puts the warning before the check's own lines; the test later puts the
  // starting line in front of all of them, so the warning ends up second.
  c.log.insert(c.log.begin(), std::move(line));
  return c;
}

// --- Reports of a one-cohort graduate-completers workbook, written out in full. ---

const char* GRCOMP_INVALID_CODE = R"([
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            9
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
])";

// race_eth lists the out-of-codebook value and the blank marker together, and here the codes print
// as reals (9.0, -2.0), where GRCOMP_INVALID_CODE prints the same code as 9.
const char* GRCOMP_BLANK_AND_CODE = R"([
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            9.0,
            "blanks \/ null values"
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    },
    {
        "Column":"sex",
        "Status":"Invalid values found",
        "Invalid Values":[
            -2.0
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    },
    {
        "Column":"comp_gpa",
        "Status":"Invalid values found",
        "Invalid Values":[
            "abc"
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    }
])";

// Only comp_gpa is blanked (the fault names GRComp:comp_gpa), so the other columns pass.
const char* GRCOMP_BLANK_GPA = R"([
    {
        "Column":"race_eth",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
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
        "Status":"Invalid values found",
        "Invalid Values":[
            "blanks \/ null values"
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    }
])";

// A stu_id row appears, first, only when the ID check fails; the passing reports above have no
// stu_id row at all.
const char* GRCOMP_DUPLICATE_ID = R"([
    {
        "Column":"stu_id",
        "Status":"Duplicate values for Student ID",
        "Invalid Values":"Duplicates",
        "Resolution":"Multiple records have the same student ID. Values entered in the student ID column should be unique.",
        "dataset":"GRComp"
    },
    {
        "Column":"race_eth",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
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
])";

// The run that makes this report has both non-numeric-id and duplicate-id faults, yet only the
// non-numeric finding is reported, with an empty string rather than null as its Invalid Values.
const char* GRCOMP_NON_NUMERIC_ID = R"([
    {
        "Column":"stu_id",
        "Status":"Non-numeric values included in student ID column.",
        "Invalid Values":"",
        "Resolution":"Please ensure that all values included in the student ID column are numeric.",
        "dataset":"GRComp"
    },
    {
        "Column":"race_eth",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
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
])";

// A TRUE boolean in place of a code and of a grade: each listed as the boolean, not as 1.
const char* GRCOMP_BOOLEANS = R"([
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            true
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
        "Status":"Invalid values found",
        "Invalid Values":[
            true
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"GRComp"
    }
])";

// race_eth left out and a column Race_eth added: one missing and one unexpected column.
const char* GRCOMP_RENAMED_COLUMN = R"([
    {
        "Column":"race_eth",
        "Status":"Missing from DataFrame",
        "Invalid Values":null,
        "Resolution":"Please verify that this column is included and correctly named in the input data.",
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
    },
    {
        "Column":"Race_eth",
        "Status":"Unexpected columns",
        "Invalid Values":null,
        "Resolution":"Please verify that this column should be included. Some possible reasons for this error include a typo in the column name, different casing (e.g., uppercase, lowercase) than expected, or a duplicate column.",
        "dataset":"GRComp"
    }
])";

// The second race_eth column comes back as race_eth.1 and is reported as unexpected, while the
// first race_eth still passes its value check.
const char* GRCOMP_REPEATED_COLUMN = R"([
    {
        "Column":"race_eth",
        "Status":"Passed",
        "Invalid Values":null,
        "Resolution":"No action needed.",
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
    },
    {
        "Column":"race_eth.1",
        "Status":"Unexpected columns",
        "Invalid Values":null,
        "Resolution":"Please verify that this column should be included. Some possible reasons for this error include a typo in the column name, different casing (e.g., uppercase, lowercase) than expected, or a duplicate column.",
        "dataset":"GRComp"
    }
])";

// An empty sheet gets this one "All columns" row instead of one row per column.
const char* GRCOMP_EMPTY = R"([
    {
        "Column":"All columns",
        "Status":"Empty worksheet",
        "Invalid Values":null,
        "Resolution":"Data are marked as available for this worksheet on the instructions tab but the worksheet contains no data. If it is supposed to be empty, please mark \"No\" for this tab on the instructions sheet under \"Able to provide?\"",
        "dataset":"GRComp"
    }
])";

// --- Reports of fuller workbooks, from the per-year column lists with the findings edited in. ---

ReviewRow& row_of(std::vector<ReviewRow>& rows, const std::string& ds, const std::string& col) {
  // A linear search that returns a reference, so the caller's assignment overwrites the row in
  // place and keeps its position. A dataset or column missing from the list throws, so a misspelt
  // name stops the test setup instead of quietly editing nothing.
  for (ReviewRow& r : rows)
    if (r.dataset == ds && r.column == col) return r;
  throw std::logic_error("no row " + ds + "." + col);
}

// Inserts `row` after the last row of its dataset (or before the first with `first`).
void add_row(std::vector<ReviewRow>& rows, ReviewRow row, bool first = false) {
  // Starting at rows.size() means a row whose dataset has no rows yet is appended at the end.
  size_t at = rows.size();
  // Example: datasets [A, A, B, B] and a B row: i=2 sets at=3, i=3 sets at=4, so it goes at the
  // end. With first, i=2 sets at=2 and breaks, so it goes before the first B.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].dataset == row.dataset) {
      at = first ? i : i + 1;
      if (first) break;
    }
  // The index is cast to the iterator's signed difference type before it is added to begin().
  rows.insert(rows.begin() + long(at), std::move(row));
}

std::string several_findings() {
  // One workbook, a finding on every cohort sheet, each reported in its sheet's place.
  std::vector<ReviewRow> rows = passed_rows("2020-21", FOUR);
  // Tokens are JSON text as they appear in the report, hence the inner quotes on abc. The fourth
  // field is the raw Invalid Values text used when no list is given ("null" or "\"Duplicates\""),
  // and it is empty when a list is given.
  row_of(rows, "UGAdm", "sat_math") = {
      "sat_math", "Invalid values found", std::vector<std::string>{"\"abc\""}, "", RECODE, "UGAdm"};
  // Placed after UGAdm's last row, matching where GRCOMP_RENAMED_COLUMN puts an unexpected column,
  // after the expected ones.
  add_row(rows, {"notes", "Unexpected columns", std::nullopt, "null", UNEXPECTED, "UGAdm"});
  row_of(rows, "UGComp", "comp_gpa") = {
      "comp_gpa", "Missing from DataFrame", std::nullopt, "null", VERIFY_COLUMN, "UGComp"};
  // With first set, the stu_id finding goes before GRAdm's other rows, as in GRCOMP_DUPLICATE_ID.
  add_row(rows,
          {"stu_id", "Duplicate values for Student ID", std::nullopt, "\"Duplicates\"",
           "Multiple records have the same student ID. Values entered in the student ID column "
           "should be unique.",
           "GRAdm"},
          true);
  row_of(rows, "GRAdm", "fam_incm") = {
      "fam_incm", "Invalid values found", std::vector<std::string>{"-2"}, "", RECODE, "GRAdm"};
  // An empty sheet reports no per-column rows, so all GRComp rows are dropped, and the single
  // empty-sheet row is appended after GRAdm's rows.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const ReviewRow& r) { return r.dataset == "GRComp"; }),
             rows.end());
  rows.push_back({"All columns", "Empty worksheet", std::nullopt, "null",
                  "Data are marked as available for this worksheet on the instructions tab but "
                  "the worksheet contains no data. If it is supposed to be empty, please mark "
                  "\"No\" for this tab on the instructions sheet under \"Able to provide?\"",
                  "GRComp"});
  return review_json(rows);
}

std::string missing_cip_compact() {
  std::vector<ReviewRow> rows = passed_rows("2025-26", {"UGAdm", "GRAdm"});
  row_of(rows, "GRAdm", "cip4") = {
      "cip4", "Missing from DataFrame", std::nullopt, "null", VERIFY_COLUMN, "GRAdm"};
  // A blank cell is listed under the blank marker token, with its slash escaped as the report
  // writes it.
  row_of(rows, "UGAdm", "race_eth") = {"race_eth",
                                       "Invalid values found",
                                       std::vector<std::string>{"\"blanks \\/ null values\""},
                                       "",
                                       RECODE,
                                       "UGAdm"};
  return review_json(rows);
}

// Codes outside the codebook in a graduate sheet with numbers stored as text: the CIP code is
// reported in its normalised form, a column with fractional values as reals, a whole one as
// integers.
std::string graduate_codes() {
  std::vector<ReviewRow> rows = passed_rows("2024-25", {"GRAdm"});
  // Overwrites one GRAdm row with a single invalid token, keeping its place in the list.
  auto invalid = [&](const std::string& col, const std::string& token) {
    row_of(rows, "GRAdm", col) = {
        col, "Invalid values found", std::vector<std::string>{token}, "", RECODE, "GRAdm"};
  };
  invalid("cip4", "\"-2.00\"");
  invalid("gpa_yr1", "-2.0");
  invalid("tuit_fees", "-2");
  return review_json(rows);
}

// Messages of the rule rows expected in business.json. Each rule has one UGAdm and one GRAdm form,
// which differ only in the sheet prefix.
const std::string M2 =
    "Template_UGAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
    "admitted (i.e., where adm_stat=0).";
const std::string M12 = "Template_UGAdm: Received aid cannot exceed awarded aid.";
const std::string N2 =
    "Template_GRAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
    "admitted (i.e., where adm_stat=0).";
const std::string N8 = "Template_GRAdm: Received aid cannot exceed awarded aid.";

// The text of workbook.json. Unlike the review file, it is one line with a space after each colon
// and comma.
std::string report_failed(const std::string& year, const std::string& error_object) {
  return "{\"meta\": \"VORN workbook validation failed for " + year +
         ".\", \"status\": \"error\", \"error\": " + error_object + "}";
}

// The sheet name carries the year in its short form, e.g. 2025-26 gives Instructions_25-26.
std::string sheet_not_found(const std::string& year, const std::string& sheet) {
  return report_failed(year,
                       "{\"type\": \"InstructionSheetNotFound\", \"message\": \"Could not "
                       "find expected sheet " +
                           sheet +
                           ". Please verify the sheet is included and spelled correctly.\"}");
}

// The three columns named here are the header cells that instructions() in test_foreign.cpp writes
// in row 16.
const std::string BAD_SCHEMA =
    "{\"type\": \"InvalidInstructionsSchema\", \"message\": \"The 'Instructions' table did not "
    "include the necessary columns.\", \"expected_columns\": [\"Cohort\", \"Able to provide?\", "
    "\"If No, please explain:\"]}";

std::vector<FaultCase> fault_cases() {
  // The base of the GRCOMP_* cases: one graduate-completers cohort of 12 students, so every report
  // above has a single dataset.
  const std::vector<std::string> grcomp = {"--cohorts", "GRComp", "--students", "12"};
  // Takes a by value, so each case gets its own copy with its faults appended, and grcomp itself
  // is never changed.
  auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  };
  // With no cohort data the run still exits with 0 and ends with these two lines instead of the
  // stop errors.
  const std::vector<std::string> no_data_log = {
      info("No usable data found. Generating empty outputs."),
      info("Pipeline completed with empty dataset.")};
  // Only the presence of these two files is checked. Their names carry 2024-25, so they fit only
  // the cases of that year (AllNo and NoCohorts).
  const Files no_data_files = {{"VORN_999999_2024-25_data_aggregation.csv", std::nullopt},
                               {"VORN_999999_2024-25_ir_report.xlsx", std::nullopt}};
  // Some cases check that the checks pick one finding: NonNumericId also adds a duplicate-id
  // fault, but only the non-numeric finding is expected. WorkbookOfAnotherYear generates a 2024-25
  // workbook and runs it as 2025-26, so its starting line and its missing-sheet report name
  // 2025-26, after the warning.
  return {
      // Value checks.
      value_case("InvalidCode", "2019-20", with(grcomp, {"--fault", "invalid-code"}),
                 GRCOMP_INVALID_CODE),
      value_case("BlankAndInvalidCells", "2019-20",
                 with(grcomp, {"--fault", "blank-value", "--fault", "invalid-code", "--fault",
                               "invalid-code:GRComp:sex", "--fault", "blank-sex", "--fault",
                               "invalid-text"}),
                 GRCOMP_BLANK_AND_CODE),
      value_case("BlankValue", "2024-25", with(grcomp, {"--fault", "blank-value:GRComp:comp_gpa"}),
                 GRCOMP_BLANK_GPA),
      value_case("DuplicateId", "2021-22", with(grcomp, {"--fault", "duplicate-id"}),
                 GRCOMP_DUPLICATE_ID),
      value_case("NonNumericId", "2022-23",
                 with(grcomp, {"--fault", "non-numeric-id", "--fault", "duplicate-id"}),
                 GRCOMP_NON_NUMERIC_ID),
      value_case("RenamedColumn", "2023-24",
                 with(grcomp, {"--fault", "missing-column:GRComp:race_eth", "--fault",
                               "unexpected-column:GRComp:Race_eth"}),
                 GRCOMP_RENAMED_COLUMN),
      value_case(
          "BooleanCells", "2019-20",
          with(grcomp, {"--fault", "boolean-code", "--fault", "boolean-code:GRComp:comp_gpa"}),
          GRCOMP_BOOLEANS),
      value_case("RepeatedColumn", "2019-20", with(grcomp, {"--fault", "repeated-column"}),
                 GRCOMP_REPEATED_COLUMN),
      value_case("EmptySheet", "2020-21", with(grcomp, {"--fault", "empty-sheet"}), GRCOMP_EMPTY),
      value_case("OneFindingPerSheet", "2020-21",
                 {"--students", "60", "--fault", "invalid-text:UGAdm", "--fault",
                  "unexpected-column:UGAdm", "--fault", "missing-column:UGComp", "--fault",
                  "duplicate-id:GRAdm", "--fault", "invalid-code:GRAdm:fam_incm", "--fault",
                  "empty-sheet:GRComp"},
                 several_findings()),
      value_case("CompactYear", "2025-26",
                 {"--students", "30", "--fault", "missing-column:GRAdm:cip4", "--fault",
                  "blank-value:UGAdm"},
                 missing_cip_compact()),
      value_case("GraduateCodesAsText", "2024-25",
                 {"--students", "30", "--cohorts", "GRAdm", "--fault", "text-numbers", "--fault",
                  "invalid-code:GRAdm:cip4", "--fault", "invalid-code:GRAdm:gpa_yr1", "--fault",
                  "invalid-code:GRAdm:tuit_fees"},
                 graduate_codes()),
      // Business rules.
      {"RuleViolations",
       "2019-20",
       {"--students", "80", "--cohorts", "UGAdm,GRAdm", "--fault", "rule-violation:UGAdm",
        "--fault", "rule-violation:GRAdm"},
       1,
       rule_stop_log(),
       {{"review_file.json", review_json(passed_rows("2019-20", {"UGAdm", "GRAdm"}))},
        {"business.json", business_json({{"adm_stat", "adm_proc", M2, 1},
                                         {"adm_stat", "enr_stat", N2, 1},
                                         {"instaid_award", "instaid_recd", N8, 1},
                                         {"needaid_award", "needaid_recd", M12, 1}})}}},
      {"RuleViolationsCompact",
       "2025-26",
       {"--students", "80", "--fault", "rule-violation:UGAdm", "--fault", "rule-violation:GRAdm"},
       1,
       rule_stop_log(),
       {{"review_file.json", review_json(passed_rows("2025-26", {"UGAdm", "GRAdm"}))},
        {"business.json",
         business_json({{"adm_stat", "adm_proc", M2, 1}, {"adm_stat", "enr_stat", N2, 1}})}}},
      // The availability check.
      workbook_case("NoInstructions", "2019-20", {"--students", "10", "--fault", "no-instructions"},
                    sheet_not_found("2019-20", "Instructions_19-20")),
      workbook_case("NoInstructionsCompact", "2025-26",
                    {"--students", "10", "--fault", "no-instructions"},
                    sheet_not_found("2025-26", "Instructions_25-26")),
      workbook_case("BadInstructionsHeader", "2022-23",
                    {"--students", "10", "--fault", "bad-instructions-header"},
                    report_failed("2022-23", BAD_SCHEMA)),
      workbook_case("BadInstructionsHeaderCompact", "2025-26",
                    {"--students", "10", "--fault", "bad-instructions-header"},
                    report_failed("2025-26", BAD_SCHEMA)),
      with_first_line(workbook_case("WorkbookOfAnotherYear", "2024-25", {"--students", "10"},
                                    sheet_not_found("2025-26", "Instructions_25-26"), "2025-26"),
                      warning("The workbook's sheets name the academic year 2024-25, not "
                              "2025-26: this workbook is for 2024-25: run with --year 2024-25.")),
      // Loading: a cohort marked available without its sheet.
      {"MissingSheet",
       "2019-20",
       with(grcomp, {"--fault", "missing-sheet"}),
       1,
       {info("Loading datasets..."),
        error("Could not find 'Template_GRComp_1920' in the data template.")},
       {}},
      {"MissingSheetCompact",
       "2025-26",
       {"--students", "10", "--fault", "missing-sheet:GRAdm"},
       1,
       {info("Loading datasets..."),
        error("Could not find 'Template_GRAdm_2526' in the data template.")},
       {}},
      // No cohort marked available.
      with_first_line({"AllNo",
                       "2024-25",
                       {"--students", "10", "--fault", "all-no"},
                       0,
                       no_data_log,
                       no_data_files},
                      warning("No cohort is marked \"Yes\" in the Instructions sheet, but "
                              "'Template_UGAdm_2425', 'Template_UGComp_2425', "
                              "'Template_GRAdm_2425' and 'Template_GRComp_2425' hold student "
                              "rows: the submission file of this run will be empty. Answer "
                              "\"Yes\" for each cohort you provide and run again.")),
      {"NoCohorts", "2024-25", {"--cohorts", ""}, 0, no_data_log, no_data_files},
  };
}

// Has no state of its own; every test gets its case from GetParam.
class EndToEndFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EndToEndFault, StopsWithTheFinding) {
  const FaultCase& c = GetParam();
  TempDir dir;
  // The fixed seed makes the generator write the same workbook on each run, which the
  // byte-for-byte comparisons of report texts below depend on.
  std::vector<std::string> args = {"--year", c.year, "--seed", "7"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string in = make_sample(dir, "in.xlsx", args);
  // The program's year decides both the starting line and the sheet names the run looks for.
  std::string year = c.run_year.empty() ? c.year : c.run_year;
  ProgramResult r = run_vorn(dir, in, year);

  // Standard error is printed with a wrong status to show where the run stopped.
  EXPECT_EQ(r.status, c.status) << r.err;
  std::vector<std::string> log = c.log;
  // Every run logs the starting line first, with the year actually given to the program, so the
  // cases list only what follows it.
  log.insert(log.begin(),
             info("Starting VORN pipeline (UNITID=999999, AY=" + year + ", output_folder=out)"));
  // The whole of standard error is compared, so any extra or reordered line fails the case.
  EXPECT_EQ(split_lines(r.err), log);

  // std::map iterates its keys in sorted order, so names is sorted; the comparison holds only if
  // report_files lists the folder in that same order.
  std::vector<std::string> names;
  for (const auto& [name, content] : c.files) names.push_back(name);
  EXPECT_EQ(report_files(dir / "out"), names);
  for (const auto& [name, content] : c.files) {
    // A nullopt content means only the file's presence counts, as for the xlsx and csv outputs of
    // the no-data cases.
    if (content) {
      EXPECT_EQ(read_file(dir / ("out/" + name)), *content) << name;
    }
  }
}

// The generator names each test after its case. GoogleTest accepts only letters, digits and
// underscores in these names, and each case name must be unique.
INSTANTIATE_TEST_SUITE_P(Faults, EndToEndFault, ::testing::ValuesIn(fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

}  // namespace
}  // namespace vorn::e2e
