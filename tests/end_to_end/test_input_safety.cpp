// A run never deletes, replaces or truncates the workbook it reads. A person who fixes cells in
// the annotated copy and runs again on it, into the same folder, is stopped before anything is
// written, whichever way the path names the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;
using testing::list_folder;
using testing::read_file;
using testing::split_lines;

const std::string ANNOTATED = output_file("annotated.xlsx");

std::string refusal(const std::string& input, const std::string& what) {
  return error(input + " is where this run writes its " + what +
               ": save your corrected workbook under another name, or choose another output "
               "folder, and run again");
}

// The annotated copy of a failing run, run on again into the same folder: refused however the
// input path names it; the folder and the copy are left exactly as they were.
TEST(InputSafety, TheAnnotatedCopyAsInputIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  auto [input, first] = run_on_sample(dir, {"--students", "200", "--fault", "invalid-code"});
  ASSERT_EQ(first.status, 1) << first.err;
  const fs::path copy = dir / ("out/" + ANNOTATED);
  ASSERT_TRUE(fs::exists(copy));
  fs::create_symlink(copy, dir / "link.xlsx");
  fs::create_hard_link(copy, dir / "hard.xlsx");

  const std::string bytes = read_file(copy);
  const std::vector<std::string> folder = list_folder(dir / "out");
  for (const std::string& path :
       {"out/" + ANNOTATED, "out/./" + ANNOTATED, "out/../out/" + ANNOTATED,
        std::string("link.xlsx"), std::string("hard.xlsx"), copy.string()}) {
    SCOPED_TRACE(path);
    ProgramResult r = run_vorn(dir, path, SAMPLE_YEAR);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], starting(SAMPLE_YEAR));
    std::string shown = path == "out/" + ANNOTATED ? path : path + " (out/" + ANNOTATED + ")";
    EXPECT_EQ(err[1], refusal(shown, "annotated copy"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(copy), bytes);
    EXPECT_EQ(list_folder(dir / "out"), folder);
  }
}

// Any other output name is guarded too: a workbook saved as the review workbook's name, and a
// clean workbook saved over the annotated copy (which a clean run would remove).
TEST(InputSafety, EveryOutputNameIsGuarded) {
  TempDir dir;
  std::string good = make_sample(dir, "good.xlsx", {"--year", SAMPLE_YEAR, "--students", "100"});
  fs::create_directories(dir / "out");
  const std::pair<std::string, std::string> cases[] = {
      {output_file("ir_report.xlsx"), "review workbook"},
      {output_file("data_aggregation.csv"), "aggregation file"},
      {output_file("findings.xlsx"), "findings workbook"},
      {ANNOTATED, "annotated copy"},
      {"review_file.json", "review summary"},
  };
  for (const auto& [name, what] : cases) {
    SCOPED_TRACE(name);
    fs::copy_file(dir / good, dir / ("out/" + name));
    ProgramResult r = run_vorn(dir, "out/" + name, SAMPLE_YEAR);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(split_lines(r.err).back(), refusal("out/" + name, what));
    EXPECT_EQ(read_file(dir / ("out/" + name)), read_file(dir / good));
    EXPECT_EQ(list_folder(dir / "out"), std::vector<std::string>{name});
    fs::remove(dir / ("out/" + name));
  }
  // The same file in another folder is another output: the run goes through.
  ProgramResult r = run_vorn(dir, good, SAMPLE_YEAR);
  EXPECT_EQ(r.status, 0) << r.err;
}

// The loop the README describes: fix the annotated copy, save it under a new name, run again
// into the same folder until clean. Nothing the person saved is lost on the way.
TEST(InputSafety, FixingASavedAsCopyKeepsEveryInput) {
  TempDir dir;
  auto [input, first] = run_on_sample(dir, {"--students", "200", "--fault", "invalid-code"});
  ASSERT_EQ(first.status, 1);
  fs::copy_file(dir / ("out/" + ANNOTATED), dir / "fixed.xlsx");
  const std::string saved = read_file(dir / "fixed.xlsx");
  ProgramResult again = run_vorn(dir, "fixed.xlsx", SAMPLE_YEAR);
  EXPECT_EQ(again.status, 1);  // nothing fixed yet: the same findings
  EXPECT_EQ(read_file(dir / "fixed.xlsx"), saved);
  EXPECT_TRUE(fs::exists(dir / ("out/" + ANNOTATED)));
}

}  // namespace
}  // namespace vorn::e2e
