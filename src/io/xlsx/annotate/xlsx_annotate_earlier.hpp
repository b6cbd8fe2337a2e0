// The notes an earlier annotation left in a workbook, recognised by what a spreadsheet program
// keeps when it saves the workbook again. Our findings always follow a heading line, MARK_AUTHOR
// and a colon: a note that starts with it, or whose author is MARK_AUTHOR, is ours as a whole (a
// re-save may blank the authors); in a note of the workbook's own, the findings from the heading
// on are ours. Taking them away before the new marks are added makes the copy carry exactly the
// marks of the current findings, whatever was fixed since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/xlsx/annotate/xlsx_annotate_parts.hpp"

namespace vorn {

// The line that starts our findings in a note.
std::string appended_heading();

struct EarlierNotes {
  std::string text;                 // the comments part without our notes and appended findings
  bool found = false;               // the part had some
  std::vector<MarkedCell> kept;     // the notes left (their cells and texts), ascending
  std::vector<MarkedCell> removed;  // the cells whose notes were taken away as a whole
};

// The comments part without the notes of an earlier annotation.
EarlierNotes comments_without_marks(std::string_view part, std::string_view text);

// The notes drawing without the boxes of the cells in `removed` (unless `kept` has a note there
// too). A drawing it cannot read is returned as it is.
std::string drawing_without_boxes(std::string_view vml, const std::vector<MarkedCell>& removed,
                                  const std::vector<MarkedCell>& kept);

}  // namespace vorn
