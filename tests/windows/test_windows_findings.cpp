// The findings workbook and the annotated copy of the input made by the Windows program under
// Wine (see test_windows_paths.cpp) for workbooks with faults, read from and written to folders
// with non-ASCII names and spaces: the same files as the Linux program makes from the same input,
// part by part (the link to the input included), and announced on the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../driver/run_program.hpp"
#include "../io/annotate_test_util.hpp"
#include "../support/reference_cases.hpp"

namespace vorn::testing {
namespace {

struct FaultCase {
  const char* name;
  const char* unitid;
  const char* year;
};

const FaultCase FAULT_CASES[] = {
    {"2021-22_value_faults", "100654", "2021-22"},
    {"2022-23_rule_faults", "100654", "2022-23"},
};

const std::string INPUT_FOLDER = "données 2021";
const std::string OUTPUT_FOLDER = "sortie ü";

std::filesystem::path utf8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// Runs a case's workbook from `work`; `separator` joins the folder and file names given.
ProgramResult run_in(const std::string& binary, const TempDir& work, const FaultCase& c,
                     const std::string& separator) {
  std::filesystem::create_directories(utf8(work / INPUT_FOLDER));
  std::filesystem::copy_file(reference_case(c.name) + "/input.xlsx",
                             utf8(work / (INPUT_FOLDER + "/input.xlsx")));
  return run_program(binary,
                     {"--non-interactive", "--unitid", c.unitid, "--year", c.year, "--input",
                      INPUT_FOLDER + separator + "input.xlsx", "--output-folder", OUTPUT_FOLDER},
                     work.path(), std::nullopt, {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}});
}

// Every part of the package uncompressed, except the document properties, which hold the time
// the workbook was written.
std::map<std::string, std::string> parts(const std::string& path) {
  std::map<std::string, std::string> out;
  for (auto& [name, entry] : zip_entries(path))
    if (name != "docProps/core.xml") out.emplace(name, std::move(entry.data));
  return out;
}

bool announces(const std::string& console, const std::string& prefix, const std::string& file) {
  for (const std::string& line : split_lines(console_text(console)))
    if (line.starts_with(prefix) && line.find(file + " (") != std::string::npos) return true;
  return false;
}

TEST(WindowsFindings, SameFindingsWorkbookAndAnnotatedCopyAsOnLinux) {
  ASSERT_TRUE(testing_windows_build()) << "set VORN_TEST_TARGET=windows and VORN_TEST_RUN_VORN";
  const std::string linux_program = std::string(VORN_BINARY_DIR) + "/run_vorn";
  for (const FaultCase& c : FAULT_CASES) {
    TempDir on_windows, on_linux;
    ProgramResult w = run_in(run_vorn_binary(), on_windows, c, "\\");
    ProgramResult l = run_in(linux_program, on_linux, c, "/");
    ASSERT_EQ(w.status, l.status) << c.name << "\n" << w.err;
    const std::string stem = std::string("VORN_") + c.unitid + "_" + c.year + "_";
    for (const std::string& name : {stem + "findings.xlsx", stem + "annotated.xlsx"}) {
      const std::string relative = OUTPUT_FOLDER + "/" + name;
      ASSERT_TRUE(std::filesystem::exists(utf8(on_linux / relative))) << c.name << " " << name;
      ASSERT_TRUE(std::filesystem::exists(utf8(on_windows / relative)))
          << c.name << " " << name << "\n"
          << w.out << w.err;
      EXPECT_EQ(parts(on_windows / relative), parts(on_linux / relative)) << c.name << " " << name;
    }
    EXPECT_TRUE(announces(w.out, "Findings with cell locations: ", stem + "findings.xlsx"))
        << w.out;
    EXPECT_TRUE(announces(w.out, "Annotated copy of the input: ", stem + "annotated.xlsx"))
        << w.out;
  }
}

}  // namespace
}  // namespace vorn::testing
