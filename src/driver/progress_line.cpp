/*
 * Turns sheet-reading progress reports into one terminal line redrawn in place. progress_text
 * formats the line, progress_line returns a callback that draws or erases it and remembers whether
 * anything is on screen, and progress_line_wanted decides whether the callback is used at all.
 */
#include "driver/progress_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include "platform/console.hpp"

namespace vorn {
namespace {

constexpr std::string_view ERASE_TO_END = "\x1b[K";

// 1234567 -> "1,234,567".
std::string _grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

namespace detail {
std::string progress_text(const SheetProgress& p) {
  std::string text = fmt::format("Reading {}: {} rows", p.sheet, _grouped(p.rows));
  if (p.bytes_total > 0) {
    uint64_t percent = std::min<uint64_t>(p.bytes_read, p.bytes_total) * 100 / p.bytes_total;
    // Integer division rounds down, so 999 of 1000 bytes gives 99.
    if (!p.done) percent = std::min<uint64_t>(percent, 99);
    text += fmt::format(" ({}% of the sheet)", percent);
  }
  return text;
}
}  // namespace detail

ProgressFn progress_line(std::ostream& term) {
  // Shared, so every copy of the callback sees one flag recording whether a line is on screen.
  auto shown = std::make_shared<bool>(false);
  return [&term, shown](const SheetProgress& p) {
    if (p.done) {
      if (*shown) term << '\r' << ERASE_TO_END << std::flush;
      *shown = false;
      return;
    }
    if (p.rows <= PROGRESS_MIN_ROWS) return;
    term << '\r' << detail::progress_text(p) << ERASE_TO_END << std::flush;
    *shown = true;
  };
}

bool progress_line_wanted(bool interactive) {
  return interactive && stderr_is_terminal();
}

}  // namespace vorn
