#include "driver/path_safety.hpp"

namespace vorn {

bool is_safe_name_part(std::string_view value) {
  if (value == "." || value == "..") return false;
  return value.find('/') == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

std::string printable(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    if (ch == '\0')
      out += "\\0";
    else
      out += ch;
  }
  return out;
}

}  // namespace vorn
