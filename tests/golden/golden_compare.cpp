/*
 * Puts a derivation trace and a log into a form in which the orders and details that the reference
 * cases leave free no longer differ. normalize_trace first sorts the names inside each skip line.
 * It then sorts each run of consecutive warning lines that share one definition prefix, while
 * every other line keeps its place. normalize_log turns each quant-only warning, with its example
 * table, into one bracketed line.
 */
#include "golden_compare.hpp"

#include <algorithm>
#include <string_view>

namespace vorn::testing {
namespace {

constexpr std::string_view SKIP_MARK = ": missing dependencies [";
constexpr std::string_view WARNING_MARK = " depends on missing column ";
constexpr std::string_view QUANT_ONLY_MARK = " rows present only in quant file";
constexpr std::string_view LOG_LEVELS[] = {"DEBUG:", "INFO:", "WARNING:", "ERROR:", "CRITICAL:"};

std::string _sorted_skip_line(const std::string& line) {
  size_t open = line.find(SKIP_MARK);
  // Lines without the mark, or not ending in ']', come back unchanged.
  if (open == std::string::npos || line.empty() || line.back() != ']') return line;
  size_t first = open + SKIP_MARK.size();
  std::string_view inner(line.data() + first, line.size() - 1 - first);
  std::vector<std::string> names;
  size_t pos = 0;
  // Using <= keeps the last name: an inner text of "'b', 'a'" yields "'b'" then "'a'", and an
  // empty list yields one empty name, so "[]" stays "[]".
  while (pos <= inner.size()) {
    size_t comma = inner.find(", ", pos);
    if (comma == std::string_view::npos) comma = inner.size();
    names.emplace_back(inner.substr(pos, comma - pos));
    pos = comma + 2;
  }
  std::sort(names.begin(), names.end());
  std::string out = line.substr(0, first);
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out + "]";
}

// The part of a warning line that names its definition, or empty for other lines.
std::string _warning_key(const std::string& line) {
  size_t at = line.find(WARNING_MARK);
  return at == std::string::npos ? std::string() : line.substr(0, at);
}

bool _is_log_line(const std::string& line) {
  return std::any_of(std::begin(LOG_LEVELS), std::end(LOG_LEVELS),
                     [&](std::string_view level) { return line.starts_with(level); });
}

}  // namespace

std::vector<std::string> normalize_trace(std::vector<std::string> lines) {
  for (auto& line : lines) line = _sorted_skip_line(line);
  size_t i = 0;
  while (i < lines.size()) {
    std::string key = _warning_key(lines[i]);
    size_t j = i + 1;
    if (!key.empty())
      while (j < lines.size() && _warning_key(lines[j]) == key) ++j;
    // For a line that is not a warning, j is i + 1, so this sort touches one line only.
    std::sort(lines.begin() + i, lines.begin() + j);
    i = j;
  }
  return lines;
}

std::vector<std::string> normalize_log(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t at = lines[i].find(QUANT_ONLY_MARK);
    if (at == std::string::npos) {
      out.push_back(lines[i]);
      continue;
    }
    // Walking back over the digits keeps the row count, so "UserWarning: 566 rows ..." becomes
    // "566 rows ...".
    size_t start = lines[i].find_last_not_of("0123456789", at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    // The lines that follow, up to the next line with a log level, are the free example table and
    // are dropped.
    out.push_back("<warning: " + lines[i].substr(start) + ">");
    while (i + 1 < lines.size() && !_is_log_line(lines[i + 1])) ++i;
  }
  return out;
}

}  // namespace vorn::testing
