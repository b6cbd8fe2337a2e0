// Cell formats: equal formats share one number, fonts and fills are listed once each, and a
// font set explicitly keeps an entry of its own even when it looks like the default font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/xlsx/write/xlsx_cell_formats.hpp"

namespace vorn {
namespace {

// Counts overlapping matches too, since each search restarts one byte past the last match.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// GREY_LEFT differs from GREY_CENTRED only in h_align, and GREY_THOUSANDS only in num_format. All
// three share one fill colour.
const XlsxCellFormat GREY_CENTRED{
    .h_align = XlsxHAlign::Center, .v_align = XlsxVAlign::Center, .fill = 0xF2F2F2};
const XlsxCellFormat GREY_LEFT{
    .h_align = XlsxHAlign::Left, .v_align = XlsxVAlign::Center, .fill = 0xF2F2F2};
const XlsxCellFormat GREY_THOUSANDS{.h_align = XlsxHAlign::Center,
                                    .v_align = XlsxVAlign::Center,
                                    .fill = 0xF2F2F2,
                                    .num_format = 3};
// XlsxFont{11, false} is set explicitly, so it gets its own font entry even though it looks like
// the default font.
const XlsxCellFormat OWN_DEFAULT_FONT{.font = XlsxFont{11, false}};
const XlsxCellFormat BOLD_TEN{.font = XlsxFont{10, true}};

TEST(XlsxCellFormats, NumbersFontsAndFillsAreSharedAmongEqualFormats) {
  struct Case {
    const char* what;
    std::vector<XlsxCellFormat> added;
    std::vector<uint32_t> numbers;
    size_t fonts, fills, xfs;
  };
  const std::vector<Case> cases = {
      {"nothing added", {}, {}, 1, 2, 1},
      {"the default look is number 0", {XlsxCellFormat{}}, {0}, 1, 2, 1},
      {"an equal format keeps its number",
       {GREY_CENTRED, GREY_LEFT, GREY_CENTRED},
       {1, 2, 1},
       1,
       3,
       3},
      {"one fill for one colour", {GREY_CENTRED, GREY_THOUSANDS}, {1, 2}, 1, 3, 3},
      {"an explicit 11-point font is its own entry",
       {OWN_DEFAULT_FONT, BOLD_TEN, OWN_DEFAULT_FONT},
       {1, 2, 1},
       3,
       2,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XlsxCellFormats formats;
    std::vector<uint32_t> numbers;
    for (const XlsxCellFormat& f : c.added) numbers.push_back(formats.add(f));
    EXPECT_EQ(numbers, c.numbers);
    const std::string xml = formats.styles_part();
    // Counting "<font>" assumes every font element is written without attributes.
    EXPECT_EQ(count_of(xml, "<font>"), c.fonts) << xml;
    // The count attribute must agree with the elements listed.
    EXPECT_NE(xml.find("<fonts count=\"" + std::to_string(c.fonts) + "\">"), std::string::npos);
    EXPECT_EQ(count_of(xml, "<fill>"), c.fills) << xml;
    EXPECT_NE(xml.find("<fills count=\"" + std::to_string(c.fills) + "\">"), std::string::npos);
    EXPECT_NE(xml.find("<cellXfs count=\"" + std::to_string(c.xfs) + "\">"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
