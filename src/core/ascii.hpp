// ASCII letter case: the names a workbook package compares without case (part names, the
// encoding in an XML declaration, processing-instruction targets) and the few words a user
// may type in either case. Other bytes, multi-byte characters included, are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string s) {
  for (char& c : s) c = ascii_lower(c);
  return s;
}

constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace vorn
