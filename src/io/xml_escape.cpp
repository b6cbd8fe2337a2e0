/*
 * Escapes text for XML in one pass, appending to the caller's string and copying unchanged runs
 * whole. Markup characters become entities, and control bytes XML cannot carry are replaced. In
 * attribute form, tab, newline and carriage return become character references. In workbook text
 * form, a '_' that starts a _xHHHH_ sequence is itself escaped, so the sequence reads back as
 * literal text.
 */
#include "io/xml_escape.hpp"

namespace vorn {
namespace {

// What a character becomes, or an empty view when it stays as it is.
std::string_view _entity(char c, XmlEscape form) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\t':
      return form == XmlEscape::Attribute ? "&#9;" : "";
    case '\n':
      return form == XmlEscape::Attribute ? "&#10;" : "";
    case '\r':
      return form == XmlEscape::Attribute ? "&#13;" : "";
    default:
      return "";
  }
}

bool _is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

void _append_control(std::string& out, char c, XmlEscape form) {
  if (form == XmlEscape::Attribute) {
    out += ' ';
    return;
  }
  constexpr char HEX[] = "0123456789ABCDEF";
  const auto u = static_cast<unsigned char>(c);
  // In the other forms a control byte becomes _x00HH_ in upper-case hex: 0x1B gives _x001B_.
  const char code[] = {'_', 'x', '0', '0', HEX[u >> 4], HEX[u & 15], '_'};
  out.append(code, sizeof code);
}

bool _is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_workbook_escape_at(std::string_view text, size_t i) {
  return i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && _is_hex(text[i + 2]) &&
         _is_hex(text[i + 3]) && _is_hex(text[i + 4]) && _is_hex(text[i + 5]) && text[i + 6] == '_';
}

void append_xml_escaped(std::string& out, std::string_view text, XmlEscape form) {
  // Runs of characters that stay as they are go out in one append.
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the '_' is replaced: "_x0041_" becomes "_x005F_x0041_", and the rest of the sequence
    // goes out with the next plain run.
    if (c == '_' && form == XmlEscape::WorkbookText && is_workbook_escape_at(text, i)) {
      out.append(text.data() + plain_from, i - plain_from);
      out.append("_x005F_");
      plain_from = i + 1;
      continue;
    }
    // Every character escaped here is at most '>', so higher bytes skip the switch, including each
    // byte of a multi-byte UTF-8 character.
    if (static_cast<unsigned char>(c) > '>') continue;
    std::string_view entity = _entity(c, form);
    const bool control = entity.empty() && _is_control(c);
    if (entity.empty() && !control) continue;
    out.append(text.data() + plain_from, i - plain_from);
    if (control)
      _append_control(out, c, form);
    else
      out.append(entity);
    plain_from = i + 1;
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
}

std::string xml_escaped(std::string_view text, XmlEscape form) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text, form);
  return out;
}

}  // namespace vorn
