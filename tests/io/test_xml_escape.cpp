// The XML escaper in both its forms: markup characters always as entities; tabs, line breaks
// and other control characters as each form needs them; everything else, multi-byte
// characters included, unchanged.
#include <gtest/gtest.h>

#include <string>

#include "io/xml_escape.hpp"

namespace vorn {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string text;
  std::string attribute;
  std::string workbook_text;
};

TEST(XmlEscape, EachFormWritesMarkupAndControlCharactersItsOwnWay) {
  const EscapeCase cases[] = {
      {"", "", ""},
      {"plain text 123", "plain text 123", "plain text 123"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"&&", "&amp;&amp;", "&amp;&amp;"},
      {"tab\there", "tab&#9;here", "tab\there"},
      {"line\r\nbreak\n", "line&#13;&#10;break&#10;", "line\r\nbreak\n"},
      {"bell\x07!", "bell !", "bell_x0007_!"},
      {"\x01\x1F\x1b", "   ", "_x0001__x001F__x001B_"},
      {"nul\0end"s, "nul end", "nul_x0000_end"},
      {"caf\xC3\xA9 \xE2\x82\xAC <5>", "caf\xC3\xA9 \xE2\x82\xAC &lt;5&gt;",
       "caf\xC3\xA9 \xE2\x82\xAC &lt;5&gt;"},
      {"\x7F", "\x7F", "\x7F"},
      // Text that already looks like a workbook escape keeps its underscore escaped, so a
      // reader decodes it back to the text as written; near misses stay as they are.
      {"_x0041_", "_x0041_", "_x005F_x0041_"},
      {"a_x00e9__x005F_b", "a_x00e9__x005F_b", "a_x005F_x00e9__x005F_x005F_b"},
      {"_x004_ _x00G1_ _x0041 x0041_", "_x004_ _x00G1_ _x0041 x0041_",
       "_x004_ _x00G1_ _x0041 x0041_"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xml_escaped(c.text, XmlEscape::Attribute), c.attribute);
    EXPECT_EQ(xml_escaped(c.text), c.attribute) << "attributes are the default form";
    EXPECT_EQ(xml_escaped(c.text, XmlEscape::WorkbookText), c.workbook_text);
    // Appending keeps what the buffer already holds.
    std::string out = "<t>";
    append_xml_escaped(out, c.text, XmlEscape::WorkbookText);
    EXPECT_EQ(out, "<t>" + c.workbook_text);
  }
}

}  // namespace
}  // namespace vorn
