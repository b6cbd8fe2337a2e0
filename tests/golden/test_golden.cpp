// The end-to-end reference cases: each case's workbook is run through the built program and its
// exit status, console output and files are compared with the expected ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <tuple>

#include "../driver/run_program.hpp"
#include "../support/reference_cases.hpp"
#include "../support/xlsx_inspect.hpp"
#include "golden_compare.hpp"

namespace vorn::testing {
namespace {

namespace fs = std::filesystem;

// What a case compares; cases are enabled check by check as the pipeline's stages land.
enum Check : unsigned {
  EXIT = 1,    // exit status
  STDERR = 2,  // the log lines
  STDOUT = 4,  // the derivation trace
  FILES = 8,   // the set of output files, the JSON reports and the aggregation file
  ALL = EXIT | STDERR | STDOUT | FILES,
};

struct GoldenCase {
  const char* name;
  unsigned checks;     // 0: not enabled yet
  const char* reason;  // why it is not enabled
};

const GoldenCase CASES[] = {
    {"2019-20_all_cohorts", ALL, ""}, {"2021-22_value_faults", ALL, ""},
    {"2022-23_rule_faults", ALL, ""}, {"2023-24_blank_sex_two_cohorts", ALL, ""},
    {"2024-25_no_data", ALL, ""},     {"2025-26_admissions", ALL, ""},
};

std::string trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The arguments of the case's command line (its first word names the program).
std::vector<std::string> case_arguments(const std::string& case_dir) {
  std::istringstream words(read_file(case_dir + "/command.txt"));
  std::vector<std::string> args;
  std::string word;
  while (words >> word) args.push_back(word);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// Runs a case from a fresh copy of its folder; the outputs land in `work`/output. `threads`,
// when given, is passed as --threads: the outputs must not depend on it.
ProgramResult run_case(const std::string& case_dir, const TempDir& work,
                       std::optional<int> threads = std::nullopt) {
  fs::copy_file(case_dir + "/input.xlsx", work / "input.xlsx");
  std::vector<std::string> args = case_arguments(case_dir);
  if (threads) {
    args.push_back("--threads");
    args.push_back(std::to_string(*threads));
  }
  return run_program(run_vorn_binary(), args, work.path(), std::nullopt,
                     {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Threads a case runs with: one, and more than the cohort sheets and datasets of any case, so
// that every piece of work gets a thread of its own.
const int THREAD_COUNTS[] = {1, 8};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

// Where two texts first differ, by line, for a readable failure on large files.
std::string first_difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  std::vector<std::string> a = split_lines(actual), e = split_lines(expected);
  size_t i = 0;
  while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
  std::ostringstream out;
  out << "first difference at line " << i + 1 << " (" << a.size() << " lines, expected " << e.size()
      << ")\n  actual:   " << (i < a.size() ? a[i] : "<end>")
      << "\n  expected: " << (i < e.size() ? e[i] : "<end>");
  return out.str();
}

// Cell-by-cell differences between two review workbooks, except the analysis date on the
// metadata sheet, which is the time of the run.
std::string workbook_differences(const std::string& actual, const std::string& expected) {
  WorkbookFacts a = inspect_xlsx(actual), e = inspect_xlsx(expected);
  std::pair<int, int> date_label{-1, -1};
  for (const auto& sheet : e.sheets)
    if (sheet.name == "meta")
      for (const auto& [pos, cell] : sheet.cells)
        if (cell.value == "Analysis Date") date_label = pos;
  auto skip = [&](const std::string& sheet, int row, int col) {
    return sheet == "meta" && row == date_label.first && col > date_label.second;
  };
  std::string out;
  for (const auto& line : compare_workbooks(a, e, skip)) out += line + "\n";
  return out;
}

// The findings workbook, the annotated copy of the input and the lines announcing them come on
// top of the reference outputs.
std::vector<std::string> without_findings_line(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& l) {
    return l.starts_with("Findings with cell locations: ") ||
           l.starts_with("Annotated copy of the input: ");
  });
  return lines;
}

std::vector<std::string> without_findings_file(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) {
    return n.ends_with("_findings.xlsx") || n.ends_with("_annotated.xlsx");
  });
  return names;
}

// The program's own WARNING lines (pointing at runs that may not be what the user meant) come on
// top of the reference log: a WARNING line of the driver's logger that the reference does not
// hold is left out of the comparison.
std::vector<std::string> without_own_warnings(std::vector<std::string> lines,
                                              const std::vector<std::string>& reference) {
  std::erase_if(lines, [&](const std::string& l) {
    return l.starts_with("WARNING:vorn_scripts.main:") &&
           std::find(reference.begin(), reference.end(), l) == reference.end();
  });
  return lines;
}

class Golden : public ::testing::TestWithParam<std::tuple<GoldenCase, int>> {};

TEST_P(Golden, MatchesTheReference) {
  const auto& [c, threads] = GetParam();
  ASSERT_NE(c.checks, 0u) << "not enabled: " << c.reason;
  const std::string case_dir = reference_case(c.name);
  TempDir work;
  ProgramResult r = run_case(case_dir, work, threads);

  if (c.checks & EXIT) {
    EXPECT_EQ(std::to_string(r.status), trimmed(read_file(case_dir + "/exit_status.txt"))) << r.err;
  }
  size_t stray_out = 0, stray_err = 0;
  r.out = console_text(r.out, &stray_out);
  r.err = console_text(r.err, &stray_err);
  EXPECT_EQ(stray_out + stray_err, 0u) << "console lines without the platform's line end";
  if (c.checks & STDERR) {
    const std::vector<std::string> expected = split_lines(read_file(case_dir + "/stderr.txt"));
    EXPECT_EQ(joined(normalize_log(without_own_warnings(split_lines(r.err), expected))),
              joined(normalize_log(expected)));
  }
  if (c.checks & STDOUT) {
    EXPECT_EQ(joined(normalize_trace(without_findings_line(split_lines(r.out)))),
              joined(normalize_trace(split_lines(read_file(case_dir + "/stdout.txt")))));
  }
  if (c.checks & FILES) {
    const std::string expected_dir = case_dir + "/expected";
    std::vector<std::string> expected_names;
    for (std::string name : list_folder(expected_dir)) {
      if (name.ends_with(".gz")) name.resize(name.size() - 3);
      expected_names.push_back(name);
    }
    ASSERT_EQ(without_findings_file(list_folder(work / "output")), expected_names);
    for (const auto& name : expected_names) {
      const std::string actual = work / ("output/" + name);
      if (name.ends_with(".json")) {
        EXPECT_EQ(first_difference(read_file(actual), read_file(expected_dir + "/" + name)), "")
            << name;
      } else if (name.ends_with(".csv")) {
        EXPECT_EQ(first_difference(read_file(actual), with_program_line_ends(gunzip_file(
                                                          expected_dir + "/" + name + ".gz"))),
                  "")
            << name;
      } else if (name.ends_with(".xlsx")) {
        EXPECT_EQ(workbook_differences(actual, expected_dir + "/" + name), "") << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reference, Golden,
                         ::testing::Combine(::testing::ValuesIn(CASES),
                                            ::testing::ValuesIn(THREAD_COUNTS)),
                         [](const ::testing::TestParamInfo<std::tuple<GoldenCase, int>>& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return "case_" + name + "_threads_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The harness itself: a case runs from its own folder with its own command line, and the start
// line of the log is the reference's.
TEST(GoldenHarness, RunsACaseWithItsCommandLine) {
  const std::string case_dir = reference_case(CASES[0].name);
  TempDir work;
  ProgramResult r = run_case(case_dir, work);
  std::vector<std::string> expected = split_lines(read_file(case_dir + "/stderr.txt"));
  std::vector<std::string> actual = split_lines(r.err);
  ASSERT_FALSE(actual.empty());
  EXPECT_EQ(actual.front(), expected.front());
  EXPECT_TRUE(fs::is_directory(work / "output"));
}

TEST(GoldenHarness, TraceOrderIsFreeOnlyWhereAllowed) {
  const std::vector<std::string> a = {
      "⚠️ Warning: 'x' depends on missing column 'b'",
      "⚠️ Warning: 'x' depends on missing column 'a'",
      "⚠️ Warning: 'y' depends on missing column 'a'",
      "⚠️ Skipping x: missing dependencies ['b', 'a']",
      "→ Computing z (mapping)",
  };
  const std::vector<std::string> b = {
      "⚠️ Warning: 'x' depends on missing column 'a'",
      "⚠️ Warning: 'x' depends on missing column 'b'",
      "⚠️ Warning: 'y' depends on missing column 'a'",
      "⚠️ Skipping x: missing dependencies ['a', 'b']",
      "→ Computing z (mapping)",
  };
  EXPECT_EQ(normalize_trace(a), normalize_trace(b));
  // Lines of different definitions, and other lines, keep their order.
  std::vector<std::string> swapped = b;
  std::swap(swapped[1], swapped[2]);
  EXPECT_NE(normalize_trace(a), normalize_trace(swapped));
  std::vector<std::string> moved = b;
  std::swap(moved[3], moved[4]);
  EXPECT_NE(normalize_trace(a), normalize_trace(moved));
}

TEST(GoldenHarness, QuantOnlyWarningIsFreeInPrefixAndExampleTable) {
  const std::vector<std::string> reference = {
      "INFO:vorn_scripts.main:Merging quantile outputs...",
      "UserWarning: 566 rows present only in quant file during merge. Example keys:",
      "level_key race_eth_key",
      "       GR            1",
      "INFO:vorn_scripts.main:Applying final recodes and presentation rules...",
  };
  const std::vector<std::string> ours = {
      "INFO:vorn_scripts.main:Merging quantile outputs...",
      "merger.cpp: UserWarning: 566 rows present only in quant file during merge. Example keys:",
      "GR 1",
      "INFO:vorn_scripts.main:Applying final recodes and presentation rules...",
  };
  EXPECT_EQ(normalize_log(reference), normalize_log(ours));
  EXPECT_EQ(normalize_log(reference).size(), 3u);
  std::vector<std::string> other_count = ours;
  other_count[1] = "UserWarning: 565 rows present only in quant file during merge. Example keys:";
  EXPECT_NE(normalize_log(reference), normalize_log(other_count));
  std::vector<std::string> without = {reference[0], reference[4]};
  EXPECT_NE(normalize_log(reference), normalize_log(without));
}

TEST(GoldenHarness, ReadsGzippedExpectedFiles) {
  std::string csv = gunzip_file(reference_case("2024-25_no_data") +
                                "/expected/VORN_100654_2024-25_data_aggregation.csv.gz");
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF")) << "UTF-8 byte-order mark";
  EXPECT_EQ(split_lines(csv).size(), 2u);
}

// Every committed case folder is one of the cases run above, and every case above is committed.
TEST(GoldenHarness, RunsEveryCommittedCase) {
  std::vector<std::string> listed;
  for (const GoldenCase& c : CASES) listed.push_back(c.name);
  EXPECT_EQ(reference_case_names(), listed);
}

TEST(GoldenHarness, AMissingCaseIsAnError) {
  EXPECT_THROW(reference_case("no_such_case"), std::runtime_error);
  EXPECT_THROW(gunzip_file(reference_dir() + "/no_such_file.csv.gz"), std::runtime_error);
}

}  // namespace
}  // namespace vorn::testing
