// Valid workbooks of every academic year pass the value checks and the business rules.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "driver/run_warnings.hpp"
#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;
using testing::list_folder;
using testing::read_file;
using testing::split_lines;

// The run got past both checks: the two reports as given, and the log up to derivation.
void expect_checks_passed(const TempDir& dir, const ProgramResult& r, const std::string& year,
                          const std::vector<ReviewRow>& review) {
  std::vector<std::string> expected = passing_log();
  // A year the codebook does not know runs with a warning of what it assumes (its text is
  // pinned by the warning tests).
  if (auto w = detail::unknown_year_warning(year))
    expected.insert(expected.begin(), "WARNING:vorn_scripts.main:" + *w);
  // Both inserts go to the front, so the starting line is inserted last to end up first: the
  // expected log reads starting line, then the warning of an unknown year if there is one, then
  // the passing log.
  expected.insert(expected.begin(), starting(year));
  std::vector<std::string> lines = split_lines(r.err);
  // The log goes on past derivation; it is cut to the expected length so only the part up to the
  // checks is compared, and the assert first makes sure the cut only shortens.
  ASSERT_GE(lines.size(), expected.size()) << r.err;
  lines.resize(expected.size());
  EXPECT_EQ(lines, expected) << r.err;
  EXPECT_EQ(read_file(dir / "out/review_file.json"), review_json(review));
  // An empty list: no business rule reported anything.
  EXPECT_EQ(read_file(dir / "out/business.json"), "[\n\n]");
  // The workbook summary is written only when the workbook check fails, as the warning tests show,
  // so its absence shows that check passed.
  EXPECT_FALSE(fs::exists(dir / "out/workbook.json"));
}

struct YearCase {
  std::string year;
  std::vector<std::string> datasets;  // the cohorts of the year, in table order
};

// Googletest calls this to name a failing parameter, so a failure shows just the year.
void PrintTo(const YearCase& c, std::ostream* os) {
  *os << c.year;
}

// Years 2019-20 to 2024-25 collect four cohorts; 2025-26 and the years after it in the table
// collect two.
const std::vector<std::string> FOUR = {"UGAdm", "UGComp", "GRAdm", "GRComp"};
const std::vector<std::string> TWO = {"UGAdm", "GRAdm"};

class EndToEndYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(EndToEndYear, ValidWorkbookPassesTheChecks) {
  const YearCase& c = GetParam();
  TempDir dir;
  // The seed differs by year yet stays the same on every run: "2022-23" gives 7 + '2' (50) = 57,
  // while "2019-2020" gets 9 + '9' (57) = 66 because of its length.
  std::string in = make_sample(
      dir, "in.xlsx",
      {"--year", c.year, "--students", "60", "--seed", std::to_string(c.year.size() + c.year[3])});
  ProgramResult r = run_vorn(dir, in, c.year);
  expect_checks_passed(dir, r, c.year, passed_rows(c.year, c.datasets));
}

// Every year the codebook knows, then strings it does not: 2026-27 (passes with the assumption
// warning), the long form 2019-2020 and a year led by non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(Years, EndToEndYear,
                         ::testing::Values(YearCase{"2019-20", FOUR}, YearCase{"2020-21", FOUR},
                                           YearCase{"2021-22", FOUR}, YearCase{"2022-23", FOUR},
                                           YearCase{"2023-24", FOUR}, YearCase{"2024-25", FOUR},
                                           YearCase{"2025-26", TWO}, YearCase{"2026-27", TWO},
                                           YearCase{"2019-2020", TWO},
                                           YearCase{"\xc3\xa9\xf0\x9f\x98\x80"
                                                    "19-20",
                                                    TWO}),
                         [](const ::testing::TestParamInfo<YearCase>& p) {
                           // Test names may hold only letters, digits and underscores, so each
                           // other byte becomes '_': "2019-20" gives "Y2019_20". The unsigned cast
                           // keeps isalnum defined for bytes above 127.
                           std::string n = "Y" + p.param.year;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Workbooks that are odd but valid: numbers stored as text, blank sex cells, one cohort only.
struct ValidCase {
  std::string name;
  std::string year;
  std::vector<std::string> args;
  std::vector<ReviewRow> review;
};

void PrintTo(const ValidCase& c, std::ostream* os) {
  *os << c.name;
}

// The note as it appears in review_file.json: quoted, with its slash escaped.
const std::string BLANKS = "\"blanks \\/ null values\"";
const std::string SEX_NULLS =
    "'sex' column includes null values. The operation will continue but these rows will be "
    "dropped/ignored.";

// Only the sex row of dataset ds becomes a Passed row carrying the blanks note and the null
// warning. The rows are taken by value, so calls can be nested for two datasets, as BlankSex does.
std::vector<ReviewRow> with_blank_sex(std::vector<ReviewRow> rows, const std::string& ds) {
  for (ReviewRow& r : rows)
    if (r.dataset == ds && r.column == "sex")
      r = {"sex", "Passed", std::vector<std::string>{BLANKS}, "", SEX_NULLS, ds};
  return rows;
}

std::vector<ValidCase> valid_cases() {
  return {
      {"TextNumbers", "2019-20", {"--fault", "text-numbers"}, passed_rows("2019-20", FOUR)},
      {"TextNumbersGraduate",
       "2023-24",
       {"--cohorts", "GRAdm", "--fault", "text-numbers"},
       passed_rows("2023-24", {"GRAdm"})},
      {"BlankSex",
       "2021-22",
       {"--fault", "blank-sex:GRAdm", "--fault", "blank-sex:UGComp"},
       with_blank_sex(with_blank_sex(passed_rows("2021-22", FOUR), "GRAdm"), "UGComp")},
      {"BlankSexCompact",
       "2025-26",
       {"--fault", "blank-sex", "--notes", "Caf\xc3\xa9 notes"},
       with_blank_sex(passed_rows("2025-26", TWO), "UGAdm")},
      // Codes stored with an escaped character ("_x0033_" for 3) read as the codes they show.
      {"EscapedCodes",
       "2019-20",
       {"--fault", "escaped-code", "--fault", "escaped-code:GRAdm:sex", "--fault",
        "escaped-code:UGComp:race_eth"},
       passed_rows("2019-20", FOUR)},
      {"CompletersOnly",
       "2022-23",
       {"--cohorts", "GRComp,UGComp"},
       passed_rows("2022-23", {"UGComp", "GRComp"})},
  };
}

class EndToEndValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(EndToEndValid, PassesTheChecks) {
  const ValidCase& c = GetParam();
  TempDir dir;
  // Every case uses the same seed. The case's own arguments come after these, so its cohorts and
  // faults add to the base sample.
  std::vector<std::string> args = {"--year", c.year, "--students", "60", "--seed", "11"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string in = make_sample(dir, "in.xlsx", args);
  ProgramResult r = run_vorn(dir, in, c.year);
  expect_checks_passed(dir, r, c.year, c.review);
}

INSTANTIATE_TEST_SUITE_P(Odd, EndToEndValid, ::testing::ValuesIn(valid_cases()),
                         [](const ::testing::TestParamInfo<ValidCase>& p) { return p.param.name; });

// The default input of a run without --input, written at build time.
TEST(EndToEndDefaultSample, PassesTheChecks) {
  // VORN_SOURCE_DIR is defined at compile time. The file is produced by a build target, not by the
  // test.
  std::string sample =
      std::string(VORN_SOURCE_DIR) + "/testing/VORN_Template_AY2019-20_test_version_full.xlsx";
  ASSERT_TRUE(fs::exists(sample)) << "the sample_workbook target has not been built";
  TempDir dir;
  ProgramResult r = run_vorn(dir, sample, "2019-20");
  expect_checks_passed(dir, r, "2019-20", passed_rows("2019-20", FOUR));
}

}  // namespace
}  // namespace vorn::e2e

namespace vorn::e2e {
namespace {

// The prompts follow one another without newlines because each answer comes from stdin and is
// never echoed. Each bracket holds the value a blank answer takes.
const std::string PROMPTS =
    "Please enter your institution's ORBEL UNITID [999999]: "
    "Please enter the academic year [2019-20]: "
    "Please enter the full path to the VORN Excel template (leave blank to use default) "
    "[./testing/VORN_Template_AY2022-23_test_version_full.xlsx]: "
    "Please enter the full path to the folder where you would like to save the program output "
    "[./output]: ";
const std::string REVIEW_PROMPT = "Passed values and formatting checks. Continue? (yes/no): ";
const std::string RULES_PROMPT =
    "Passed preliminary checks of internal consistency. Continue? (yes/no): ";

// An interactive user stops the run at the decision after each check.
TEST(EndToEndInteractive, UserStopsAfterEachCheck) {
  TempDir dir;
  std::string in = make_sample(dir, "in.xlsx", {"--year", "2022-23", "--students", "40"});
  auto run = [&](const std::string& answers) {
    // The first stdin line is blank, so the UNITID defaults to 999999, as the expected starting
    // line shows.
    return testing::run_program(testing::run_vorn_binary(), {}, dir.path(),
                                "\n2022-23\nin.xlsx\nout\n" + answers,
                                {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
  };
  std::vector<std::string> log = passing_log();
  log.insert(log.begin(), info("Starting VORN pipeline (UNITID=999999, AY=2022-23, "
                               "output_folder=out)"));

  // Upper case and spaces around it still read as no: the run stops at the review decision with
  // status 0.
  ProgramResult first = run(" NO \n");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(without_findings_line(first.out), PROMPTS + REVIEW_PROMPT);
  // A stop at the review decision leaves the starting line and the next five lines of the passing
  // log, then the termination line.
  std::vector<std::string> want(log.begin(), log.begin() + 6);
  want.push_back(info("Process terminated by user."));
  EXPECT_EQ(split_lines(first.err), want);
  // Only the review summary exists: the business rules summary is written by the second check,
  // which never ran.
  EXPECT_EQ(report_files(dir / "out"), std::vector<std::string>{"review_file.json"});

  // "nope" is not taken as no: the run goes past the review decision without asking again. The
  // "no" that follows stops it at the rules decision, nine lines into the log.
  ProgramResult second = run("nope\nno\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(without_findings_line(second.out), PROMPTS + REVIEW_PROMPT + RULES_PROMPT);
  want.assign(log.begin(), log.begin() + 9);
  want.push_back(info("Process terminated by user."));
  EXPECT_EQ(split_lines(second.err), want);
  EXPECT_EQ(report_files(dir / "out"),
            (std::vector<std::string>{"business.json", "review_file.json"}));
  EXPECT_EQ(read_file(dir / "out/business.json"), "[\n\n]");
}

}  // namespace
}  // namespace vorn::e2e
