// Which UNITID and year texts may enter output file names.
#include <gtest/gtest.h>

#include <string>

#include "driver/path_safety.hpp"

namespace vorn {
namespace {

TEST(PathSafety, RefusesWhatWouldMoveAFileOnLinuxOrWindows) {
  const std::string refused[] = {
      // Folder steps and separators.
      ".", "..", "/", "a/b", "../x", "a\\b", "\\", "..\\x", std::string("x\0y", 3),
      // Drive prefixes and alternate data streams.
      "C:", "c:x", "Z:\\out", "x:y",
      // Device names, in any letter case, with an extension or trailing spaces.
      "CON", "con", "Prn", "AUX", "NUL", "nul.txt", "NUL.tar.gz", "COM1", "com9", "LPT1", "lpt9.x",
      "CON ", "nul .csv"};
  for (const auto& value : refused) EXPECT_FALSE(is_safe_name_part(value)) << value;
}

TEST(PathSafety, KeepsEveryOtherText) {
  const std::string allowed[] = {"100654", "2019-20", "a b",     "...",  "x.y",   "-",
                                 "ü 1",    "{year}",  "CONSOLE", "xNUL", "NULL",  "COM0",
                                 "COM10",  "LPT",     "AUX1",    " CON", "CON_1", "nul_x.txt"};
  for (const auto& value : allowed) EXPECT_TRUE(is_safe_name_part(value)) << value;
}

}  // namespace
}  // namespace vorn
