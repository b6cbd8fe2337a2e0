#include "io/xml/xml_escape.hpp"

#include "core/utf8.hpp"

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

// A control character that the form writes as an escape of its own (or, in attributes, as a
// space); a carriage return is one only in workbook text, where no entity stands for it.
bool _is_control(char c, XmlEscape form) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
         (c != '\r' || form == XmlEscape::WorkbookText);
}

void _append_control(std::string& out, char c, XmlEscape form) {
  if (form == XmlEscape::Attribute) {
    out += ' ';
    return;
  }
  constexpr char HEX[] = "0123456789ABCDEF";
  const auto u = static_cast<unsigned char>(c);
  const char code[] = {'_', 'x', '0', '0', HEX[u >> 4], HEX[u & 15], '_'};
  out.append(code, sizeof code);
}

bool _is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code of the escape at `i` (is_workbook_escape_at holds there).
uint32_t _escape_code(std::string_view text, size_t i) {
  uint32_t code = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
    code = code * 16 + digit;
  }
  return code;
}

bool _is_surrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

constexpr size_t ESCAPE_CHARS = 7;  // "_xHHHH_"

// The escape at `i` decoded: its character and the stored characters it takes, or a length of
// 0 when it stands for no character.
struct Decoded {
  uint32_t code;
  size_t length;
};
Decoded _decode_at(std::string_view text, size_t i) {
  constexpr size_t ESCAPE = ESCAPE_CHARS;
  const uint32_t code = _escape_code(text, i);
  if (code >= 0xD800 && code <= 0xDBFF && is_workbook_escape_at(text, i + ESCAPE)) {
    const uint32_t low = _escape_code(text, i + ESCAPE);
    if (low >= 0xDC00 && low <= 0xDFFF)
      return {0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00), 2 * ESCAPE};
  }
  if (_is_surrogate(code) || code == 0xFFFE || code == 0xFFFF) return {code, 0};
  return {code, ESCAPE};
}

}  // namespace

bool is_workbook_escape_at(std::string_view text, size_t i) {
  return i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && _is_hex(text[i + 2]) &&
         _is_hex(text[i + 3]) && _is_hex(text[i + 4]) && _is_hex(text[i + 5]) && text[i + 6] == '_';
}

bool decode_workbook_escapes(std::string& text) {
  // Most texts hold no escape: they cost one search.
  size_t at = text.find("_x");
  if (at == std::string::npos) return false;
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  for (; at != std::string::npos; at = text.find("_x", at)) {
    if (!is_workbook_escape_at(text, at)) {
      ++at;
      continue;
    }
    const Decoded d = _decode_at(text, at);
    if (d.length == 0) {  // kept as it stands, its closing underscore included
      at += ESCAPE_CHARS;
      continue;
    }
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, at - copied);
    append_utf8(out, d.code);
    at += d.length;
    copied = at;
  }
  if (copied == 0) return false;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  return true;
}

void append_xml_escaped(std::string& out, std::string_view text, XmlEscape form) {
  // Runs of characters that stay as they are go out in one append.
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_' && form == XmlEscape::WorkbookText && is_workbook_escape_at(text, i)) {
      out.append(text.data() + plain_from, i - plain_from);
      out.append("_x005F_");
      plain_from = i + 1;
      continue;
    }
    if (static_cast<unsigned char>(c) > '>') continue;
    std::string_view entity = _entity(c, form);
    const bool control = entity.empty() && _is_control(c, form);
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
