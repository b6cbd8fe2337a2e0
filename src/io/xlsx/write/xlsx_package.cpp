/*
 * Renders doubles in shortest round-trip form, and sheet names for formulas, quoting unless all
 * letters, digits or underscores without a leading digit.
 */
#include "io/xlsx/write/xlsx_package.hpp"

#include <cctype>
#include <charconv>

namespace vorn {

std::string xlsx_number_text(double x) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

std::string xlsx_sheet_ref(const std::string& name) {
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
  if (plain) return name;
  std::string out = "'";
  for (char c : name) {
    out += c;
    // Doubles each quote: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace vorn
