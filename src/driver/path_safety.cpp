/*
 * Checks a text meant for a file name against separators, dot names and device names, and writes
 * NUL characters visibly for messages. Letters are compared by ASCII upper case only.
 */
#include "driver/path_safety.hpp"

#include <array>

namespace vorn {
namespace {

// The explicit length of 4 keeps the NUL as the fourth separator; a view built from the literal
// alone would stop before it.
constexpr std::string_view SEPARATORS{"/\\:\0", 4};

constexpr std::array<std::string_view, 4> DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> NUMBERED_DEVICE_NAMES = {"COM", "LPT"};

char _upper(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool _same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (_upper(a[i]) != _upper(b[i])) return false;
  return true;
}

// Windows opens a device for these names whatever extension follows, and ignores trailing
// spaces before the extension.
bool _is_device_name(std::string_view value) {
  // Only the part before the first dot counts, with trailing spaces trimmed: 'nul .txt' and
  // 'Com3.log' are devices, while 'COM0' and 'CONSOLE' are not.
  std::string_view base = value.substr(0, value.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view name : DEVICE_NAMES)
    if (_same_letters(base, name)) return true;
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9')
    for (std::string_view name : NUMBERED_DEVICE_NAMES)
      if (_same_letters(base.substr(0, 3), name)) return true;
  return false;
}

}  // namespace

bool is_safe_name_part(std::string_view value) {
  if (value == "." || value == "..") return false;
  if (value.find_first_of(SEPARATORS) != std::string_view::npos) return false;
  return !_is_device_name(value);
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
