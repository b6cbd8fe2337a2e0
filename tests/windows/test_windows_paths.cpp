// Windows forms of paths, run against the Windows build under Wine (tests/windows/run_vorn_wine.sh
// with VORN_TEST_TARGET=windows; .ci/run does this): backslashes, drive letters, non-ASCII and
// spaces in folder and file names, missing parent folders, answers typed with CR LF, and an
// earlier output replaced. Each run must write the reference case's files exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../driver/run_program.hpp"
#include "../support/reference_cases.hpp"

namespace vorn::testing {
namespace {

namespace fs = std::filesystem;

const std::string CASE_NAME = "2019-20_all_cohorts";
const std::string UNITID = "100654";
const std::string YEAR = "2019-20";

std::string case_dir() {
  return reference_case(CASE_NAME);
}

// The Windows spelling of an absolute Linux path: Wine maps drive Z: to "/".
std::string drive_path(const std::string& linux_path) {
  std::string out = "Z:" + linux_path;
  for (char& ch : out)
    if (ch == '/') ch = '\\';
  return out;
}

fs::path utf8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}

// The run's files in `folder` equal the reference case's (the review workbook by its size only:
// the golden tests compare it cell by cell), and the findings workbook the case's faults call for
// is there (test_windows_findings.cpp compares such workbooks with the Linux program's).
void expect_reference_outputs(const fs::path& folder, const std::string& label) {
  const std::string expected = case_dir() + "/expected";
  const std::string stem = "VORN_" + UNITID + "_" + YEAR + "_";
  ASSERT_TRUE(fs::is_directory(folder)) << label;
  EXPECT_EQ(
      list_folder(folder.string()),
      (std::vector<std::string>{stem + "data_aggregation.csv", stem + "findings.xlsx",
                                stem + "ir_report.xlsx", "business.json", "review_file.json"}))
      << label;
  EXPECT_EQ(read_file((folder / (stem + "data_aggregation.csv")).string()),
            with_program_line_ends(gunzip_file(expected + "/" + stem + "data_aggregation.csv.gz")))
      << label;
  for (const char* json : {"business.json", "review_file.json"})
    EXPECT_EQ(read_file((folder / json).string()), read_file(expected + "/" + json)) << label;
  EXPECT_GT(fs::file_size(folder / (stem + "ir_report.xlsx")), 1000u) << label;
}

struct PathCase {
  const char* label;
  const char* input_file;     // where the workbook is put, below the work folder ('/' separated)
  const char* output_folder;  // where the files must land, below the work folder
  bool absolute;              // pass drive-letter paths instead of relative ones
  bool backslashes;           // relative paths with '\' instead of '/'
};

const PathCase PATH_CASES[] = {
    {"relative, backslashes", "data/in.xlsx", "out/a/b", false, true},
    {"drive letter, backslashes", "data/in.xlsx", "out", true, true},
    {"non-ASCII and spaces, relative", "données 2019/modèle é.xlsx", "sortie ü/année 1", false,
     false},
    {"non-ASCII, drive letter", "Ürün/in.xlsx", "Çıktı/日本 語/x", true, true},
};

TEST(WindowsPaths, RunsFromEveryPathForm) {
  ASSERT_TRUE(testing_windows_build()) << "set VORN_TEST_TARGET=windows and VORN_TEST_RUN_VORN";
  for (const PathCase& c : PATH_CASES) {
    TempDir work;
    const fs::path input = utf8(work.path()) / utf8(c.input_file);
    fs::create_directories(input.parent_path());
    fs::copy_file(case_dir() + "/input.xlsx", input);
    auto spelled = [&](const std::string& relative) {
      if (c.absolute) return drive_path(work.path() + "/" + relative);
      std::string out = relative;
      if (c.backslashes)
        for (char& ch : out)
          if (ch == '/') ch = '\\';
      return out;
    };
    ProgramResult r =
        run_program(run_vorn_binary(),
                    {"--non-interactive", "--unitid", UNITID, "--year", YEAR, "--input",
                     spelled(c.input_file), "--output-folder", spelled(c.output_folder)},
                    work.path(), std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
    EXPECT_EQ(r.status, 0) << c.label << "\n" << r.err;
    expect_reference_outputs(utf8(work.path()) / utf8(c.output_folder), c.label);
  }
}

TEST(WindowsPaths, AnswersTypedWithCrLf) {
  TempDir work;
  fs::copy_file(case_dir() + "/input.xlsx", work / "in.xlsx");
  const std::string answers =
      UNITID + "\r\n" + YEAR + "\r\n.\\in.xlsx\r\nrésultats\\run 1\r\nyes\r\nYes\r\n";
  ProgramResult r = run_program(run_vorn_binary(), {}, work.path(), answers,
                                {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_reference_outputs(utf8(work.path()) / utf8("résultats") / "run 1", "typed answers");
}

TEST(WindowsPaths, ReplacesTheFilesOfAnEarlierRun) {
  TempDir work;
  fs::copy_file(case_dir() + "/input.xlsx", work / "in.xlsx");
  fs::create_directories(work / "out");
  const std::string stem = "VORN_" + UNITID + "_" + YEAR + "_";
  for (const std::string& name : {stem + "data_aggregation.csv", stem + "ir_report.xlsx",
                                  std::string("business.json"), std::string("review_file.json")})
    write_text_file(work / ("out/" + name), "from an earlier run");
  ProgramResult r =
      run_program(run_vorn_binary(),
                  {"--non-interactive", "--unitid", UNITID, "--year", YEAR, "--input", "in.xlsx",
                   "--output-folder", "out"},
                  work.path(), std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_reference_outputs(work / "out", "replaced");
}

TEST(WindowsPaths, RefusesDeviceNamesAndDrivePrefixes) {
  for (const char* unitid : {"CON", "nul.txt", "C:", "a\\b"}) {
    TempDir work;
    fs::copy_file(case_dir() + "/input.xlsx", work / "in.xlsx");
    ProgramResult r =
        run_program(run_vorn_binary(),
                    {"--non-interactive", "--unitid", unitid, "--year", YEAR, "--input", "in.xlsx",
                     "--output-folder", "out"},
                    work.path(), std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
    EXPECT_EQ(r.status, 1) << unitid;
    EXPECT_NE(console_text(r.err).find("Invalid UNITID for output file names"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(work / "out")) << unitid;
  }
}

// A workbook saved over an output name is refused whichever way the path names it: another
// letter case, backslashes, a drive path. The file stays as it was and nothing is written.
TEST(WindowsPaths, RefusesAnInputThatIsOneOfItsOutputsInAnyLetterCase) {
  TempDir work;
  const std::string name = "VORN_" + UNITID + "_" + YEAR + "_annotated.xlsx";
  fs::create_directories(work / "out");
  fs::copy_file(case_dir() + "/input.xlsx", work / ("out/" + name));
  const std::string bytes = read_file(work / ("out/" + name));
  std::string upper = name;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& input :
       {"OUT\\" + upper, ".\\out\\" + name, drive_path(work / ("out/" + upper))}) {
    SCOPED_TRACE(input);
    ProgramResult r =
        run_program(run_vorn_binary(),
                    {"--non-interactive", "--unitid", UNITID, "--year", YEAR, "--input", input,
                     "--output-folder", "out"},
                    work.path(), std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(console_text(r.err).find("is where this run writes its annotated copy: save your "
                                       "corrected workbook under another name"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(work / ("out/" + name)), bytes);
    EXPECT_EQ(list_folder(work / "out"), std::vector<std::string>{name});
  }
}

}  // namespace
}  // namespace vorn::testing
