// Text escaped for XML. The markup characters &, <, > and " always become entities; the forms
// differ in the control characters, which XML 1.0 cannot hold as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

enum class XmlEscape : uint8_t {
  // An attribute value: tabs and line breaks as character references (a parser would otherwise
  // fold them into spaces), other control characters as spaces.
  Attribute,
  // A workbook's own text (cell text, names, link addresses): tabs and line feeds as they are,
  // carriage returns and the other control characters as the workbook escape _xHHHH_
  // (upper-case hex), since a reader would turn a carriage return into a line feed and refuse
  // the others; text that already looks like such an escape keeps its underscore as _x005F_,
  // so that a reader gives back the text as written ("_x0041_", not "A").
  WorkbookText,
};

// Whether `text` holds, at `i`, a sequence a workbook reader would decode: "_x", four hex digits,
// "_".
bool is_workbook_escape_at(std::string_view text, size_t i);

// Decodes the workbook escapes of a text read from a workbook, in place: each "_xHHHH_" (four
// hex digits, either case) becomes the UTF-16 code unit it names, and a high and a low
// surrogate escape in a row become one character. "_x005F_" is an underscore like any other
// escape, so what follows it is never part of an escape ("_x005F_x0041_" reads "_x0041_").
// A sequence that is not a whole escape, or whose code is no character (a lone surrogate,
// U+FFFE, U+FFFF), stays as it stands. Returns whether the text changed.
bool decode_workbook_escapes(std::string& text);

// Appends `text` to `out` in the given form.
void append_xml_escaped(std::string& out, std::string_view text, XmlEscape form);

// `text` in the given form.
std::string xml_escaped(std::string_view text, XmlEscape form = XmlEscape::Attribute);

}  // namespace vorn
