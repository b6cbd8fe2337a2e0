/*
 * Helpers for end-to-end tests. They build sample workbooks with the make_sample program, run the
 * vorn program non-interactively with the output folder "out", and build the exact expected texts:
 * log lines with their logger prefixes, review_file.json and business.json in their written
 * layout, and the codebook columns of a dataset in a given year. run_on_sample ties these together
 * by making a sample for SAMPLE_YEAR, letting an optional callback change it, and then running the
 * program on it.
 */
#include "e2e_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::e2e {
namespace {

// Year lists for the column tables. An empty list, ALL, means every year to _in.
const std::vector<std::string> Y6 = {"2019-20", "2020-21", "2021-22",
                                     "2022-23", "2023-24", "2024-25"};
const std::vector<std::string> Y3 = {"2019-20", "2020-21", "2021-22"};
const std::vector<std::string> Y1 = {"2019-20"};
const std::vector<std::string> ALL = {};

// years refers to one of the lists above. They are defined earlier in the same file, so they are
// built before the tables that refer to them.
struct Col {
  const char* name;
  const std::vector<std::string>& years;
};

// Columns of UGAdm. In 2025-26, for example, every Y6, Y3 and Y1 column drops out, and comp_150
// appears only in 2019-20.
const std::vector<Col> UGADM = {{"race_eth", ALL},
                                {"sex", ALL},
                                {"adm_stat", ALL},
                                {"adm_proc", ALL},
                                {"enr_stat", ALL},
                                {"first_full", ALL},
                                {"ba_seek", ALL},
                                {"sat_math", ALL},
                                {"sat_read", ALL},
                                {"sat_ovrall", ALL},
                                {"act_math", ALL},
                                {"act_eng", ALL},
                                {"act_comp", ALL},
                                {"secndry_gpa", ALL},
                                {"fam_incm", ALL},
                                {"fa_stat", Y6},
                                {"pell_elig", ALL},
                                {"parent_ed", ALL},
                                {"gpa_yr1", Y6},
                                {"remed_crs", ALL},
                                {"conted_crs", ALL},
                                {"tuit_fees", ALL},
                                {"needaid_award", Y6},
                                {"needaid_recd", Y6},
                                {"notneedaid_award", Y6},
                                {"notneedaid_recd", Y6},
                                {"lclstatfedaid_award", Y6},
                                {"lclstatfedaid_recd", Y6},
                                {"comp_date_m", Y3},
                                {"comp_date_d", Y3},
                                {"comp_date_y", Y3},
                                {"comp_100", Y3},
                                {"comp_150", Y1}};

// Shared by UGComp and GRComp. Every column is collected every year, but codebook_columns gives
// none for a year outside Y6.
const std::vector<Col> COMP = {{"race_eth", ALL}, {"sex", ALL}, {"comp_gpa", ALL}};

const std::vector<Col> GRADM = {{"race_eth", ALL},
                                {"sex", ALL},
                                {"adm_stat", ALL},
                                {"enr_stat", ALL},
                                {"full_time", ALL},
                                {"degcert_seek", ALL},
                                {"cip4", ALL},
                                {"gre_score", ALL},
                                {"lsat_score", ALL},
                                {"mcat_score", ALL},
                                {"fam_incm", ALL},
                                {"fa_stat", Y6},
                                {"gpa_yr1", Y6},
                                {"tuit_fees", ALL},
                                {"instaid_award", Y6},
                                {"instaid_recd", Y6},
                                {"lclstatfedaid_award", Y6},
                                {"lclstatfedaid_recd", Y6}};

// For example, ("2025-26" in Y6) is false, and any year is in ALL.
bool _in(const std::vector<std::string>& years, const std::string& year) {
  return years.empty() || std::find(years.begin(), years.end(), year) != years.end();
}

// A JSON string as the report files write it: "/" escaped, non-ASCII as \u escapes (the
// expected texts here are ASCII).
std::string _quote(const std::string& s) {
  // Puts a backslash before each double quote, backslash and "/", so "a/b" becomes "a\/b" in
  // quotes. Other bytes are copied unchanged.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '/') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Resolution texts and stop messages exactly as the program writes them, compared character by
// character.
const std::string NO_ACTION = "No action needed.";
const std::string RECODE = "Please correct or recode values to match the expected categories.";
const std::string VERIFY_COLUMN =
    "Please verify that this column is included and correctly named in the input data.";
const std::string UNEXPECTED =
    "Please verify that this column should be included. Some possible reasons for this error "
    "include a typo in the column name, different casing (e.g., uppercase, lowercase) than "
    "expected, or a duplicate column.";
const std::string VALUE_STOP =
    "We have encountered value/formatting errors in your dataset. Please review the error "
    "report, correct the errors, then re-upload.";
const std::string RULE_STOP =
    "Some rows in your dataset do not appear to be internally consistent.Please review the error "
    "report, correct the errors, then re-upload.";

std::string make_sample(const TempDir& dir, const std::string& name,
                        const std::vector<std::string>& args) {
  // The name is passed with --out and the program runs inside dir, so the returned name is
  // relative to dir. A non-zero status fails the test and shows the program's stderr.
  std::vector<std::string> all = args;
  all.push_back("--out");
  all.push_back(name);
  ProgramResult r =
      testing::run_program(std::string(VORN_BINARY_DIR) + "/make_sample", all, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return name;
}

ProgramResult run_vorn(const TempDir& dir, const std::string& input, const std::string& year) {
  // Without --unitid, the output names use 999999. AWS_LAMBDA_FUNCTION_NAME is listed with
  // std::nullopt in the environment given to run_program.
  return testing::run_program(
      testing::run_vorn_binary(),
      {"--non-interactive", "--year", year, "--input", input, "--output-folder", "out"}, dir.path(),
      std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
}

const std::string SAMPLE_YEAR = "2019-20";

std::string output_file(const std::string& suffix) {
  // For example, output_file("business.json") gives "VORN_999999_2019-20_business.json".
  return "VORN_999999_" + SAMPLE_YEAR + "_" + suffix;
}

SampleRun run_on_sample(const TempDir& dir, const std::vector<std::string>& args,
                        const std::function<void(const TempDir&, const std::string&)>& prepare) {
  // The year comes first and the caller's arguments follow it. prepare may be empty, in which case
  // the sample is used as made.
  std::vector<std::string> all = {"--year", SAMPLE_YEAR};
  all.insert(all.end(), args.begin(), args.end());
  SampleRun run;
  run.input = make_sample(dir, "in.xlsx", all);
  if (prepare) prepare(dir, run.input);
  run.result = run_vorn(dir, run.input, SAMPLE_YEAR);
  return run;
}

std::vector<std::string> report_files(const std::string& folder) {
  // The findings and annotated workbooks are dropped, leaving only the report files that tests
  // compare.
  std::vector<std::string> names = testing::list_folder(folder);
  std::erase_if(names, [](const std::string& n) {
    return n.ends_with("_findings.xlsx") || n.ends_with("_annotated.xlsx");
  });
  return names;
}

std::string without_findings_line(const std::string& out) {
  // After a prompt (no line end of its own) the line follows the prompt text directly.
  std::string kept = out;
  for (const std::string prefix :
       {"Findings with cell locations: ", "Annotated copy of the input: "}) {
    // The erase starts at the prefix, so prompt text before it on the same line is kept. The
    // search restarts at the same position because the following text has moved there.
    for (size_t at = kept.find(prefix); at != std::string::npos; at = kept.find(prefix, at)) {
      size_t end = kept.find('\n', at);
      // A line with no line end is erased to the end of the text.
      kept.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
  }
  return kept;
}

std::string info(const std::string& message) {
  return "INFO:vorn_scripts.main:" + message;
}

std::string error(const std::string& message) {
  return "ERROR:vorn_scripts.main:" + message;
}

std::string warning(const std::string& message) {
  return "WARNING:vorn_scripts.main:" + message;
}

std::string starting(const std::string& year) {
  // The first line of any run_vorn run, since that run uses the default UNITID and the output
  // folder "out".
  return info("Starting VORN pipeline (UNITID=999999, AY=" + year + ", output_folder=out)");
}

// Four-space indents and no space after each colon. "Invalid Values" is either a list of items
// written as given, each on its own line, or scalar written unquoted, such as null.
std::string review_json(const std::vector<ReviewRow>& rows) {
  std::string s = "[\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReviewRow& r = rows[i];
    s += "    {\n";
    s += "        \"Column\":" + _quote(r.column) + ",\n";
    s += "        \"Status\":" + _quote(r.status) + ",\n";
    s += "        \"Invalid Values\":";
    if (r.list) {
      s += "[\n";
      for (size_t k = 0; k < r.list->size(); ++k)
        s += "            " + (*r.list)[k] + (k + 1 < r.list->size() ? ",\n" : "\n");
      s += "        ]";
    } else {
      s += r.scalar;
    }
    s += ",\n";
    s += "        \"Resolution\":" + _quote(r.resolution) + ",\n";
    s += "        \"dataset\":" + _quote(r.dataset) + "\n";
    s += i + 1 < rows.size() ? "    },\n" : "    }\n";
  }
  return s + "]";
}

std::string business_json(const std::vector<RuleRow>& rows) {
  std::string s = "[\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const RuleRow& r = rows[i];
    s += "    {\n";
    s += "        \"Driver\":" + _quote(r.driver) + ",\n";
    s += "        \"Dependent\":" + _quote(r.dependent) + ",\n";
    s += "        \"Rule\":" + _quote(r.rule) + ",\n";
    // The count is written as a bare number.
    s += "        \"Violations\":" + std::to_string(r.violations) + "\n";
    s += i + 1 < rows.size() ? "    },\n" : "    }\n";
  }
  // An empty list gives "[", two line ends and "]".
  if (rows.empty()) s += "\n";
  return s + "]";
}

// Only UGAdm, GRAdm, UGComp and GRComp have columns; any other name gives an empty list. For
// example, ("2019-20", "UGComp") gives race_eth, sex and comp_gpa, while ("2025-26", "UGComp")
// gives nothing.
std::vector<std::string> codebook_columns(const std::string& year, const std::string& dataset) {
  const std::vector<Col>* cols = nullptr;
  if (dataset == "UGAdm") cols = &UGADM;
  if (dataset == "GRAdm") cols = &GRADM;
  if (dataset == "UGComp" || dataset == "GRComp") {
    if (!_in(Y6, year)) return {};
    cols = &COMP;
  }
  std::vector<std::string> out;
  if (!cols) return out;
  for (const Col& c : *cols)
    if (_in(c.years, year)) out.emplace_back(c.name);
  return out;
}

// One Passed row with null invalid values and NO_ACTION for each column, in dataset order and then
// column order.
std::vector<ReviewRow> passed_rows(const std::string& year,
                                   const std::vector<std::string>& datasets) {
  std::vector<ReviewRow> rows;
  for (const std::string& ds : datasets)
    for (const std::string& col : codebook_columns(year, ds))
      rows.push_back({col, "Passed", std::nullopt, "null", NO_ACTION, ds});
  return rows;
}

// The INFO lines of a run whose checks all pass, up to the start of aggregation. out is the folder
// as given to the program.
std::vector<std::string> passing_log(const std::string& out) {
  return {info("Loading datasets..."),
          info("Datasets loaded successfully."),
          info("Generating review summary..."),
          info("Writing review summary to " + out + "/review_file.json"),
          info("Review summary written successfully."),
          info("Running business rules..."),
          info("Writing business rules summary to " + out + "/business.json"),
          info("Business rules summary written successfully."),
          info("Preparing datasets for aggregation...")};
}

}  // namespace vorn::e2e
