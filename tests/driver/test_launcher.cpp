// run_vorn's start program: it puts the allocator's settings in the environment and starts the
// program beside it in its place. A stand-in program (env, printing the environment it got)
// shows what the program receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver/allocator_setting.hpp"
#include "run_program.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::run_program;
using testing::split_lines;
using testing::TempDir;

// The start program copied into `dir`, with `program` (when given) beside it as the program.
std::string _start_program_in(const TempDir& dir, const char* program) {
  const fs::path built = fs::path(VORN_BINARY_DIR) / "run_vorn";
  fs::copy_file(built, dir / "run_vorn");
  if (program) fs::copy_file(program, dir / "run_vorn_program");
  return dir / "run_vorn";
}

bool _has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(StartProgram, StartsTheProgramBesideItWithTheAllocatorSettings) {
  TempDir dir;
  const std::string start = _start_program_in(dir, "/usr/bin/env");
  const std::string mark = std::string(TUNED_ALLOCATOR_MARK) + "=1";
  const std::string tunables = std::string("GLIBC_TUNABLES=") + TUNED_ALLOCATOR_TUNABLES;

  testing::ProgramResult r = run_program(start, {}, dir.path(), std::nullopt,
                                         {{"GLIBC_TUNABLES", std::nullopt}, {"X_SEEN", "yes"}});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = split_lines(r.out);
  EXPECT_TRUE(_has(lines, mark)) << r.out;
  EXPECT_TRUE(_has(lines, tunables)) << r.out;
  EXPECT_TRUE(_has(lines, "X_SEEN=yes")) << r.out;

  // Settings of the user's own are left as they are.
  r = run_program(start, {}, dir.path(), std::nullopt,
                  {{"GLIBC_TUNABLES", "glibc.malloc.check=0"}});
  EXPECT_TRUE(_has(split_lines(r.out), "GLIBC_TUNABLES=glibc.malloc.check=0")) << r.out;
  EXPECT_FALSE(_has(split_lines(r.out), mark)) << r.out;
}

TEST(StartProgram, WithoutTheProgramBesideItSaysSoAndFails) {
  TempDir dir;
  const std::string start = _start_program_in(dir, nullptr);
  const testing::ProgramResult r = run_program(start, {"--help"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(split_lines(r.err), std::vector<std::string>{
                                    "run_vorn: cannot start " + fs::canonical(dir.path()).string() +
                                    "/run_vorn_program: No such file or directory"});
}

TEST(StartProgram, TheProgramDoesNotLoadTheWorkbookWriterLibrary) {
  // The program writes its workbooks with its own writer; the third-party writer library is
  // linked only into the sample generator and what writes workbooks with it. The dynamic
  // loader's trace (LD_DEBUG) names every library the start program and the program load.
  TempDir dir;
  const testing::ProgramResult r = run_program(fs::path(VORN_BINARY_DIR) / "run_vorn", {"--help"},
                                               dir.path(), std::nullopt, {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("find library=libzip"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("xlsxwriter"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorn
