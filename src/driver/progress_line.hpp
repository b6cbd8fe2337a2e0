// A single self-updating progress line on a terminal while a long cohort sheet is read.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "io/xlsx/read/xlsx_reader.hpp"

namespace vorn {

// Sheets of up to this many rows are read without a progress line.
inline constexpr uint64_t PROGRESS_MIN_ROWS = 50000;

namespace detail {
// The line's text: "Reading <sheet>: <rows> rows (<percent>% of the sheet)", the percent left
// out when the sheet's size is unknown and held below 100 until the sheet is done.
std::string progress_text(const SheetProgress& p);
}  // namespace detail

// A progress callback that writes to `term`: once a sheet passes PROGRESS_MIN_ROWS rows, each
// report rewrites the line in place ("\r", text, erase to the end of the line); when the sheet
// is done the line is erased, so that what follows starts on a clean line. `term` must outlive
// the callback and should be a terminal: nothing of this belongs in a log.
ProgressFn progress_line(std::ostream& term);

// Whether a progress line may be shown: an interactive run whose standard error is a terminal.
bool progress_line_wanted(bool interactive);

}  // namespace vorn
