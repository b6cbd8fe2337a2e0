// ASCII case folding: letters A-Z only; every other byte, UTF-8 sequences included, unchanged.
#include <gtest/gtest.h>

#include "core/ascii.hpp"

namespace vorn {
namespace {

TEST(Ascii, FoldsOnlyTheAsciiLetters) {
  EXPECT_EQ(ascii_lower("UTF-8 Sheet1.XML"), "utf-8 sheet1.xml");
  EXPECT_EQ(ascii_lower("\xC3\x80Z@[`{"), "\xC3\x80z@[`{") << "À and the bytes beside A-Z stay";
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"UTF-8", "utf-8", true},
      {"xl/Worksheets/Sheet1.xml", "XL/worksheets/sheet1.XML", true},
      {"", "", true},
      {"utf-8", "utf-8 ", false},
      {"utf-16", "utf-8", false},
      {"\xC3\x80", "\xC3\xA0", false},  // À and à differ: only ASCII folds
      {"@", "`", false},                // the bytes just before A and a
      {"[", "{", false},                // and just after Z and z
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace vorn
