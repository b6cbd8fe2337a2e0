// The Windows program's console messages, run under Wine (see test_windows_paths.cpp): the
// program is started by its full Windows path ("Z:\...\run_vorn.exe") and still names itself
// "run_vorn" in its usage and error lines, as on Linux.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../driver/run_program.hpp"

namespace vorn::testing {
namespace {

TEST(WindowsConsole, UsageLinesNameTheProgramWithoutFolderOrExtension) {
  ASSERT_TRUE(testing_windows_build()) << "set VORN_TEST_TARGET=windows and VORN_TEST_RUN_VORN";
  TempDir work;
  ProgramResult r = run_program(run_vorn_binary(), {"--unit", "5", "--colour", "red"}, work.path(),
                                std::nullopt, {});
  EXPECT_EQ(r.status, 2);
  const std::vector<std::string> lines = split_lines(console_text(r.err));
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_TRUE(lines.front().starts_with("usage: run_vorn ")) << lines.front();
  EXPECT_EQ(lines.back(), "run_vorn: error: unrecognized arguments: --colour red");
  EXPECT_EQ(r.err.find(".exe"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorn::testing
