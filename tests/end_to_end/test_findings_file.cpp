// The findings workbook of whole runs: written at the stop after the value checks or the
// business rules and at the end of a completed run, announced on standard output, and never
// changing the run when it cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "post_processing/findings_workbook.hpp"

namespace vorn::e2e {
namespace {

using testing::list_folder;
using testing::read_file;
using testing::split_lines;

// All runs in this file use the year 2019-20, so the findings file always has this name.
const std::string FINDINGS = "VORN_999999_2019-20_findings.xlsx";
const std::string ANNOUNCED = "Findings with cell locations: out/" + FINDINGS;

// Opens the workbook the run wrote and reads one sheet of it as a table, whose num_rows is then
// compared with the expected row count.
Table sheet_of(const std::string& path, const std::string& sheet) {
  return Workbook::open(path)->read_table(sheet, BlockSpec{1, 0, -1, -1});
}

// The line that names the file, followed by what was found.
std::string announced_line(const std::string& text) {
  // Returns what follows the file name and its space, e.g. "(no findings)". The empty string
  // returned when no line names the file matches none of the patterns, so the case fails.
  for (const std::string& l : split_lines(text))
    if (l.starts_with(ANNOUNCED + " (")) return l.substr(ANNOUNCED.size() + 1);
  return "";
}

struct StopCase {
  const char* name;
  std::vector<std::string> args;
  const char* sheet;  // the sheet that holds rows
  // The expected number of rows in that sheet.
  size_t rows;
  const char* brief;  // what the announcing line says was found, as a pattern
};

TEST(FindingsFile, WrittenAndAnnouncedAtEachStopAndAtTheEnd) {
  const std::vector<StopCase> cases = {
      {"value stop",
       {"--fault", "invalid-code"},
       "Cells",
       1,
       R"(\(1 cell, 0 rule rows; first: Template_UGAdm_1920![A-Z]+[0-9]+ race_eth = 9, )"
       R"(not a code of this year\))"},
      {"rule stop",
       {"--fault", "rule-violation"},
       "Rules",
       2,
       R"(\(0 cells, 2 rule rows; first: Template_UGAdm_1920![A-Z]+[0-9]+ \w+ = -?[0-9]+, )"
       R"([a-z].*\))"},
      {"completed run", {}, "Summary", 1, R"(\(no findings\))"},
  };
  // Each case gets its own folder and generated workbook, so no findings file is left over from
  // another case.
  for (const StopCase& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--year", "2019-20", "--students", "200"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string input = make_sample(dir, "in.xlsx", args);
    ProgramResult r = run_vorn(dir, input, "2019-20");
    // regex_match must match the whole line, so any text after the closing parenthesis fails the
    // case.
    EXPECT_TRUE(std::regex_match(announced_line(r.out), std::regex(c.brief))) << c.name << "\n"
                                                                              << r.out;
    // Any warning would mean the findings workbook was not written as expected.
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << c.name << r.err;
    Table t = sheet_of(dir / ("out/" + FINDINGS), c.sheet);
    EXPECT_EQ(t.num_rows(), c.rows) << c.name;
    // A completed run has no cell or rule rows; its one Summary row says so in the Check column.
    if (std::string(c.name) == "completed run") {
      EXPECT_EQ(t.col("Check")[0].as_text(), "No findings");
    }
  }
}

// The all-no fault ends the run before the value checks, so neither the announcing line nor the
// file should appear.
TEST(FindingsFile, NotWrittenBeforeTheValueChecks) {
  TempDir dir;
  std::string input = make_sample(dir, "in.xlsx", {"--year", "2019-20", "--fault", "all-no"});
  ProgramResult r = run_vorn(dir, input, "2019-20");
  EXPECT_EQ(r.out.find("Findings with cell locations"), std::string::npos);
  for (const std::string& name : list_folder(dir / "out")) EXPECT_NE(name, FINDINGS);
}

TEST(FindingsFile, AFailureToWriteItIsOneWarningAndChangesNothingElse) {
  // Checked once for a run stopped by the value checks and once for a completed run.
  for (const std::vector<std::string>& faults :
       {std::vector<std::string>{"--fault", "invalid-code"}, std::vector<std::string>{}}) {
    TempDir ok_dir, bad_dir;
    std::vector<std::string> args = {"--year", "2019-20", "--students", "150"};
    args.insert(args.end(), faults.begin(), faults.end());
    ProgramResult ok = run_vorn(ok_dir, make_sample(ok_dir, "in.xlsx", args), "2019-20");
    // A folder in the way of the file: it cannot be replaced.
    std::filesystem::create_directories(bad_dir / ("out/" + FINDINGS + "/x"));
    ProgramResult bad = run_vorn(bad_dir, make_sample(bad_dir, "in.xlsx", args), "2019-20");
    EXPECT_EQ(bad.status, ok.status);
    std::vector<std::string> ok_log = split_lines(ok.err), bad_log = split_lines(bad.err);
    std::vector<std::string> warnings;
    // Takes the warning lines out of the failed run's log and collects them, so the rest can be
    // compared line for line with the run that wrote the file.
    std::erase_if(bad_log, [&](const std::string& l) {
      if (!l.starts_with("WARNING:vorn_scripts.main:The findings workbook was not written"))
        return false;
      warnings.push_back(l);
      return true;
    });
    EXPECT_EQ(warnings.size(), 1u) << bad.err;
    EXPECT_EQ(bad_log, ok_log);
    EXPECT_EQ(bad.out.find("Findings with cell locations"), std::string::npos);
    // The listings match by name because the blocking folder in bad_dir has the same name as the
    // file in ok_dir.
    EXPECT_EQ(list_folder(bad_dir / "out"), list_folder(ok_dir / "out"));
    for (const std::string& name : list_folder(ok_dir / "out")) {
      // Only the json and csv outputs are compared byte for byte; xlsx files are not.
      if (name.ends_with(".json") || name.ends_with(".csv")) {
        EXPECT_EQ(read_file(bad_dir / ("out/" + name)), read_file(ok_dir / ("out/" + name)))
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::e2e
