// The XML escaper in both its forms: markup characters always as entities; tabs, line breaks
// and other control characters as each form needs them; everything else, multi-byte
// characters included, unchanged. The decoder of workbook escapes gives back what the
// workbook form wrote.
#include <gtest/gtest.h>

#include <string>

#include "io/xml/xml_escape.hpp"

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
      {"line\r\nbreak\n", "line&#13;&#10;break&#10;", "line_x000D_\nbreak\n"},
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

TEST(WorkbookEscapes, DecodeWholeEscapesAndKeepTheRest) {
  const struct {
    std::string stored, text;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"_x0033_", "3"},
      {"_x000D_\nafter", "\r\nafter"},
      {"First line_x000D_", "First line\r"},
      {"a_x0009_b", "a\tb"},
      {"caf_x00e9_ _x00E9_", "caf\xC3\xA9 \xC3\xA9"},
      {"_x20ac_", "\xE2\x82\xAC"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_x0000_", "\0"s},
      // An escaped underscore ends there: what follows is text, even when it looks like an escape.
      {"_x005F_x0041_", "_x0041_"},
      {"_x005F__x0041_", "_A"},
      {"__x0041_", "_A"},
      // Not whole escapes, or no character: kept as stored.
      {"_x00", "_x00"},
      {"a_x00_b", "a_x00_b"},
      {"_x004_", "_x004_"},
      {"_x00G1_", "_x00G1_"},
      {"_X0041_", "_X0041_"},
      {"_x0041", "_x0041"},
      {"_xD800_", "_xD800_"},
      {"_xDE00_x0041_", "_xDE00_x0041_"},
      {"_xFFFF_", "_xFFFF_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string text = c.stored;
    EXPECT_EQ(decode_workbook_escapes(text), c.text != c.stored);
    EXPECT_EQ(text, c.text);
  }
}

// Whatever the workbook form writes, the decoder reads back as it was: control characters,
// carriage returns and texts that look like escapes alike.
TEST(WorkbookEscapes, WrittenTextReadsBackUnchanged) {
  const std::string texts[] = {"line\r\nbreak", "\r",         "bell\x07",         "nul\0end"s,
                               "_x0041_",       "_x005F_",    "a_x00e9__x005F_b", "_x00",
                               "__x0041__",     "caf\xC3\xA9"};
  for (const std::string& t : texts) {
    std::string stored = xml_escaped(t, XmlEscape::WorkbookText);
    decode_workbook_escapes(stored);
    EXPECT_EQ(stored, t);
  }
}

}  // namespace
}  // namespace vorn
