#include "io/json_writer.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/number_text.hpp"

namespace vorn {
namespace {

enum class Style { Line, Records };

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives U+FFFD.
uint32_t _next_code_point(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // A malformed sequence consumes only its first byte, so the bytes after it are tried again: a
  // lone E2 before 'A' gives U+FFFD, then 'A'.
  size_t len = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Two-byte overlongs are already excluded by the C2 lower bound; longer overlongs, surrogates
  // and values above U+10FFFF become U+FFFD.
  bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// Writes four lowercase hex digits; buf holds the six characters and the terminator.
void _append_u(std::string& out, uint32_t unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

void _append_string(std::string& out, const std::string& s, Style style) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '/':
          out += style == Style::Records ? "\\/" : "/";
          continue;
        default:
          if (c < 0x20 || (c == 0x7F && style == Style::Line))
            _append_u(out, c);
          else
            out += static_cast<char>(c);
          continue;
      }
    }
    uint32_t cp = _next_code_point(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      _append_u(out, 0xD800 + (cp >> 10));
      _append_u(out, 0xDC00 + (cp & 0x3FF));
    } else {
      _append_u(out, cp);
    }
  }
  out += '"';
}

// A real in the records form: fixed notation rounded to ten decimals with trailing zeros dropped
// but one kept ("9.0"); magnitudes above 1e16 - 1 or below 1e-15 in "%.10g" form.
std::string _records_real(double value) {
  const int precision = 10;
  const double pow10 = 1e10;
  bool neg = value < 0;
  if (neg) value = -value;
  // The upper limit keeps the whole part within unsigned long long.
  if (value > 1e16 - 1 || (value != 0.0 && value < 1e-15)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", neg ? -value : value);
    return buf;
  }
  // The fraction is scaled by 1e10 and rounded from the remainder: 2.5 gives whole 2 and frac
  // 5000000000, which prints as "5" once trailing zeros go, so the result is "2.5".
  auto whole = static_cast<unsigned long long>(value);
  double tmp = (value - static_cast<double>(whole)) * pow10;
  auto frac = static_cast<unsigned long long>(tmp);
  double diff = tmp - static_cast<double>(frac);
  if (diff > 0.5 || (diff == 0.5 && (frac == 0 || (frac & 1)))) ++frac;
  // Rounding can carry into the whole part: 0.99999999999 scales to about 9999999999.9, rounds to
  // 10000000000, and becomes "1.0".
  if (frac >= static_cast<unsigned long long>(pow10)) {
    frac = 0;
    ++whole;
  }
  std::string frac_text = "0";
  if (frac) {
    frac_text = std::to_string(frac);
    // Padding restores the fraction's leading zeros: 0.05 gives frac 500000000, which is padded to
    // 0500000000 and trimmed to "05".
    frac_text.insert(0, static_cast<size_t>(precision) - frac_text.size(), '0');
    while (frac_text.size() > 1 && frac_text.back() == '0') frac_text.pop_back();
  }
  return (neg ? "-" : "") + std::to_string(whole) + "." + frac_text;
}

void _append_cell(std::string& out, const Value& v, Style style) {
  switch (v.kind()) {
    case Value::Kind::Missing:
      // Missing cells become the bare NaN token in the line style, which json_reader accepts, and
      // null in records.
      out += style == Style::Line ? "NaN" : "null";
      return;
    case Value::Kind::Int:
      out += format_int(v.as_int());
      return;
    case Value::Kind::Real: {
      double d = v.as_real();
      if (std::isinf(d)) {
        out += style == Style::Line ? (d > 0 ? "Infinity" : "-Infinity") : "null";
        return;
      }
      out += style == Style::Line ? format_real(d) : _records_real(d);
      return;
    }
    case Value::Kind::Text:
      _append_string(out, v.as_text(), style);
      return;
    case Value::Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Tuple: {  // one-line form only; records lay tuples out as lists
      const auto& parts = v.as_tuple();
      out += '[';
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += ", ";
        _append_string(out, parts[k], style);
      }
      out += ']';
      return;
    }
  }
}

void _append_line(std::string& out, const JsonNode& node) {
  switch (node.kind()) {
    case JsonNode::Kind::Null:
      out += "null";
      return;
    case JsonNode::Kind::Cell:
      _append_cell(out, node.value(), Style::Line);
      return;
    case JsonNode::Kind::List:
      out += '[';
      for (size_t k = 0; k < node.items().size(); ++k) {
        if (k) out += ", ";
        _append_line(out, node.items()[k]);
      }
      out += ']';
      return;
    case JsonNode::Kind::Object:
      out += '{';
      for (size_t k = 0; k < node.items().size(); ++k) {
        if (k) out += ", ";
        _append_string(out, node.keys()[k], Style::Line);
        out += ": ";
        _append_line(out, node.items()[k]);
      }
      out += '}';
      return;
  }
}

void _indent(std::string& out, int level) {
  out.append(static_cast<size_t>(level) * 4, ' ');
}

// Containers open, put every item on its own line one level deeper, and close on a line of their
// own at their level; an empty container keeps an empty line between its brackets.
void _append_records(std::string& out, const JsonNode& node, int level) {
  switch (node.kind()) {
    case JsonNode::Kind::Null:
      out += "null";
      return;
    case JsonNode::Kind::Cell:
      // A tuple cell is rebuilt as a list node of its text parts, so it gets the same
      // one-item-per-line layout as any list.
      if (node.value().is_tuple()) {
        std::vector<JsonNode> parts;
        for (const auto& part : node.value().as_tuple()) parts.emplace_back(part);
        _append_records(out, JsonNode::list(std::move(parts)), level);
        return;
      }
      _append_cell(out, node.value(), Style::Records);
      return;
    case JsonNode::Kind::List:
    case JsonNode::Kind::Object: {
      bool is_object = node.kind() == JsonNode::Kind::Object;
      out += is_object ? '{' : '[';
      out += '\n';
      for (size_t k = 0; k < node.items().size(); ++k) {
        if (k) out += ",\n";
        _indent(out, level + 1);
        if (is_object) {
          _append_string(out, node.keys()[k], Style::Records);
          // Records put no space after the colon.
          out += ':';
        }
        _append_records(out, node.items()[k], level + 1);
      }
      // An empty container at level 0 comes out as "[\n\n]".
      out += '\n';
      _indent(out, level);
      out += is_object ? '}' : ']';
      return;
    }
  }
}

}  // namespace

JsonNode JsonNode::list(std::vector<JsonNode> items) {
  JsonNode n;
  n.kind_ = Kind::List;
  n.items_ = std::move(items);
  return n;
}

// Keys and values go into two parallel vectors, with keys_[k] naming items_[k], in the given order
// and with duplicates kept.
JsonNode JsonNode::object(std::vector<std::pair<std::string, JsonNode>> fields) {
  JsonNode n;
  n.kind_ = Kind::Object;
  for (auto& [key, value] : fields) {
    n.keys_.push_back(std::move(key));
    n.items_.push_back(std::move(value));
  }
  return n;
}

std::string json_line(const JsonNode& node) {
  std::string out;
  _append_line(out, node);
  return out;
}

std::string json_records(const JsonNode& node) {
  std::string out;
  _append_records(out, node, 0);
  return out;
}

// Every row becomes an object holding every column in table order, so the node holds rows ×
// columns cells; a table with no rows gives an empty list.
JsonNode table_records(const Table& table) {
  std::vector<JsonNode> rows;
  rows.reserve(table.num_rows());
  for (size_t r = 0; r < table.num_rows(); ++r) {
    std::vector<std::pair<std::string, JsonNode>> fields;
    fields.reserve(table.num_cols());
    for (size_t c = 0; c < table.num_cols(); ++c)
      fields.emplace_back(table.name(c), JsonNode(table.col(c)[r]));
    rows.push_back(JsonNode::object(std::move(fields)));
  }
  return JsonNode::list(std::move(rows));
}

std::string records_json(const Table& table) {
  return json_records(table_records(table));
}

}  // namespace vorn
