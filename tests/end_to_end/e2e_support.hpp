// Support of the end-to-end runs: generated workbooks, runs of the built program, and the
// expected check reports written out in the layout of the report files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../driver/run_program.hpp"

namespace vorn::e2e {

using testing::ProgramResult;
using testing::TempDir;

// Writes a generated workbook `name` into `dir` with the generator's options `args`
// (--out is added); fails the test when the generator fails.
std::string make_sample(const TempDir& dir, const std::string& name,
                        const std::vector<std::string>& args);

// Runs the program non-interactively in `dir` on `input` for `year`, output folder "out".
ProgramResult run_vorn(const TempDir& dir, const std::string& input, const std::string& year);

// The year of the generated workbooks of most runs, and the name of an output file of a run in
// that year with the default UNITID: output_file("annotated.xlsx") is
// "VORN_999999_2019-20_annotated.xlsx".
extern const std::string SAMPLE_YEAR;
std::string output_file(const std::string& suffix);

// A run on a generated workbook: "in.xlsx" made in `dir` for SAMPLE_YEAR with the generator's
// options `args`, then `prepare` (when given) called with the folder and the workbook's name,
// then the program's result on it.
struct SampleRun {
  std::string input;
  ProgramResult result;
};
SampleRun run_on_sample(
    const TempDir& dir, const std::vector<std::string>& args,
    const std::function<void(const TempDir&, const std::string&)>& prepare = nullptr);

// The entries of an output folder without the findings workbook, which every run past the
// value checks writes on top of the reports, and without the annotated copy of the input.
std::vector<std::string> report_files(const std::string& folder);
// Standard output without the lines that announce the findings workbook and the annotated copy.
std::string without_findings_line(const std::string& out);

// A log line of the driver's logger.
std::string info(const std::string& message);
std::string error(const std::string& message);
std::string warning(const std::string& message);
// The start line of a run with the default UNITID into the folder "out".
std::string starting(const std::string& year);

// One row of the value-check review. `invalid` is the JSON text of the "Invalid Values"
// entry: "null", "\"\"", "\"Duplicates\"", or a list written as its element texts.
struct ReviewRow {
  std::string column;
  std::string status;
  std::optional<std::vector<std::string>> list;  // set: a list of these JSON element texts
  std::string scalar = "null";                   // used when `list` is not set
  std::string resolution;
  std::string dataset;
};

// The review file text of these rows.
std::string review_json(const std::vector<ReviewRow>& rows);

// One row of the business-rule summary.
struct RuleRow {
  std::string driver, dependent, rule;
  int violations;
};
std::string business_json(const std::vector<RuleRow>& rows);

// The codebook columns of `dataset` in `year`, in report order.
std::vector<std::string> codebook_columns(const std::string& year, const std::string& dataset);

// The "Passed" rows of every codebook column of each dataset, datasets in the given order.
std::vector<ReviewRow> passed_rows(const std::string& year,
                                   const std::vector<std::string>& datasets);

// Frequently used row texts.
extern const std::string NO_ACTION;
extern const std::string RECODE;
extern const std::string VERIFY_COLUMN;
extern const std::string UNEXPECTED;
extern const std::string VALUE_STOP;
extern const std::string RULE_STOP;

// The log lines of a run that passes the checks, up to the start of derivation.
std::vector<std::string> passing_log(const std::string& out = "out");

}  // namespace vorn::e2e
