// Runs that finish, or stop, in a way the user may not have meant get one WARNING line each;
// their files and exit statuses stay as without the warning.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;
using testing::list_folder;
using testing::split_lines;

// A "yes" answer leaves the cohort out; with no cohort left the run writes empty outputs with
// status 0, so the warning is the only sign that the data was skipped.
TEST(EndToEndWarnings, LowercaseYesLeavesTheCohortOutWithAWarning) {
  TempDir dir;
  std::string in = make_sample(
      dir, "in.xlsx",
      {"--year", "2021-22", "--students", "30", "--cohorts", "UGAdm", "--fault", "lowercase-yes"});
  ProgramResult r = run_vorn(dir, in, "2021-22");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(split_lines(r.err),
            (std::vector<std::string>{
                starting("2021-22"),
                warning("Sheet 'Template_UGAdm_2122' holds student rows, but its \"Able to "
                        "provide?\" answer is 'yes': only \"Yes\" counts, so the sheet is left "
                        "out of this run."),
                warning("No cohort is marked \"Yes\" in the Instructions sheet, but "
                        "'Template_UGAdm_2122' holds student rows: the submission file of this "
                        "run will be empty. Answer \"Yes\" for each cohort you provide and run "
                        "again."),
                info("No usable data found. Generating empty outputs."),
                info("Pipeline completed with empty dataset.")}));
  EXPECT_EQ(list_folder(dir / "out"),
            (std::vector<std::string>{"VORN_999999_2021-22_data_aggregation.csv",
                                      "VORN_999999_2021-22_ir_report.xlsx"}));
}

// A plain "No" is the institution's choice, but "No" everywhere over sheets that hold rows
// gives an empty submission: one warning names the sheets. "No" over empty sheets says nothing.
TEST(EndToEndWarnings, AllNoOverFilledSheetsSaysTheSubmissionIsEmpty) {
  TempDir dir;
  std::string in = make_sample(
      dir, "in.xlsx",
      {"--year", "2024-25", "--students", "30", "--cohorts", "UGAdm,GRComp", "--fault", "all-no"});
  ProgramResult r = run_vorn(dir, in, "2024-25");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(split_lines(r.err),
            (std::vector<std::string>{
                starting("2024-25"),
                warning("No cohort is marked \"Yes\" in the Instructions sheet, but "
                        "'Template_UGAdm_2425' and 'Template_GRComp_2425' hold student rows: the "
                        "submission file of this run will be empty. Answer \"Yes\" for each "
                        "cohort you provide and run again."),
                info("No usable data found. Generating empty outputs."),
                info("Pipeline completed with empty dataset.")}));

  std::string empty =
      make_sample(dir, "empty.xlsx", {"--year", "2024-25", "--students", "0", "--fault", "all-no"});
  r = run_vorn(dir, empty, "2024-25");
  EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
}

// A workbook of another year: the warning says which year it is for, before the check's ERROR
// lines, which stay as they are.
TEST(EndToEndWarnings, AnotherYearsWorkbookSaysWhichYearToRun) {
  TempDir dir;
  std::string in = make_sample(dir, "in.xlsx", {"--year", "2021-22", "--students", "30"});
  ProgramResult r = run_vorn(dir, in, "2019-20");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> err = split_lines(r.err);
  ASSERT_EQ(err.size(), 4u) << r.err;
  EXPECT_EQ(err[1], warning("The workbook's sheets name the academic year 2021-22, not 2019-20: "
                            "this workbook is for 2021-22: run with --year 2021-22."));
  EXPECT_EQ(err[2], error("Workbook validation failed."));
  EXPECT_EQ(list_folder(dir / "out"), std::vector<std::string>{"workbook.json"});
}

// A lock file of a spreadsheet program beside the input: the run reads the last saved version,
// and says so.
TEST(EndToEndWarnings, ALockFileBesideTheInputSaysTheWorkbookIsOpen) {
  TempDir dir;
  std::string in = make_sample(dir, "in.xlsx", {"--year", "2022-23", "--students", "30"});
  const std::string said = warning(
      "The workbook is open in another program: the run reads its last saved version (save your "
      "changes there first if they should count).");
  for (const char* lock : {".~lock.in.xlsx#", "~$in.xlsx"}) {
    SCOPED_TRACE(lock);
    testing::write_text_file(dir / lock, "x");
    ProgramResult r = run_vorn(dir, in, "2022-23");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> err = split_lines(r.err);
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err[1], said);
    fs::remove(dir / lock);
  }
  EXPECT_EQ(run_vorn(dir, in, "2022-23").err.find("WARNING"), std::string::npos);
}

TEST(EndToEndWarnings, UnknownYearSaysWhatIsAssumed) {
  TempDir dir;
  std::string in = make_sample(dir, "in.xlsx", {"--year", "2026-27", "--students", "30"});
  ProgramResult r = run_vorn(dir, in, "2026-27");
  std::vector<std::string> err = split_lines(r.err);
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err[0], starting("2026-27"));
  EXPECT_EQ(err[1], warning("Academic year '2026-27' is not one the codebook knows (2019-20 to "
                            "2025-26): the run assumes the Instructions layout of 2019-20 to "
                            "2024-25 (sheet Instructions_26-27) and the codebook of 2025-26 "
                            "(only the columns every year collects)."));
  for (size_t i = 2; i < err.size(); ++i) EXPECT_FALSE(err[i].starts_with("WARNING")) << err[i];
}

// A check that stops the run leaves an earlier run's aggregation file and review workbook in
// place: the warning names them; a passing run or a first run says nothing of the kind.
TEST(EndToEndWarnings, StopOverAnEarlierRunsOutputsNamesThem) {
  TempDir dir;
  std::string good = make_sample(dir, "good.xlsx", {"--year", "2022-23", "--students", "40"});
  std::string bad = make_sample(
      dir, "bad.xlsx", {"--year", "2022-23", "--students", "40", "--fault", "invalid-code"});

  ProgramResult first = run_vorn(dir, bad, "2022-23");
  EXPECT_EQ(first.status, 1);
  for (const std::string& line : split_lines(first.err))
    EXPECT_FALSE(line.starts_with("WARNING")) << line;

  ASSERT_EQ(run_vorn(dir, good, "2022-23").status, 0);
  fs::path csv = dir / "out/VORN_999999_2022-23_data_aggregation.csv";
  std::string before = testing::read_file(csv);

  ProgramResult again = run_vorn(dir, bad, "2022-23");
  EXPECT_EQ(again.status, 1);
  std::vector<std::string> err = split_lines(again.err);
  ASSERT_FALSE(err.empty());
  // The business rules summary of the passing run is stale too; the review summary and the
  // findings workbook are this run's own.
  EXPECT_EQ(err.back(), warning("The output folder still holds out/business.json, "
                                "out/VORN_999999_2022-23_data_aggregation.csv and "
                                "out/VORN_999999_2022-23_ir_report.xlsx from an earlier run; "
                                "they do not reflect this input."));
  EXPECT_EQ(err[err.size() - 2].substr(0, 6), "ERROR:");
  EXPECT_EQ(testing::read_file(csv), before);  // left alone

  // One file left: named alone.
  fs::remove(dir / "out/VORN_999999_2022-23_ir_report.xlsx");
  fs::remove(dir / "out/business.json");
  err = split_lines(run_vorn(dir, bad, "2022-23").err);
  EXPECT_EQ(err.back(), warning("The output folder still holds "
                                "out/VORN_999999_2022-23_data_aggregation.csv from an earlier "
                                "run; it does not reflect this input."));
}

}  // namespace
}  // namespace vorn::e2e
