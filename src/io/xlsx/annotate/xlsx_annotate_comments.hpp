// The comments of an annotated sheet: the comments part (cell notes and their texts) and the
// legacy drawing that shows each note as a box beside its cell. Both are made new, or the sheet's
// existing ones are extended: a marked cell that already has a note gets its findings appended
// to that note, the others get a new note. The findings follow a heading line
// (appended_heading()) either way, which tells them from the workbook's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx/annotate/xlsx_annotate_parts.hpp"

namespace vorn {

struct CommentsEdit {
  std::string text;               // the new comments part
  std::vector<bool> had_comment;  // per marked cell: it had a note already (and a box)
};

// The comments part with a note for every cell of `cells` (ascending by row, then column);
// `existing` empty makes a new part.
CommentsEdit comments_with(std::string_view part, std::string_view existing,
                           const std::vector<MarkedCell>& cells);

// The largest shape-block number ("o:idmap data") of a drawing; 0 when it has none.
uint32_t drawing_block(std::string_view vml);

// The drawing with a hidden note box for every cell in `cells` whose `had_comment` is false;
// `existing` empty makes a new drawing using shape block `block`.
std::string drawing_with(std::string_view part, std::string_view existing,
                         const std::vector<MarkedCell>& cells, const std::vector<bool>& had_comment,
                         uint32_t block);

// Text for a cell of a workbook part: the "_xHHHH_" sequences a spreadsheet program would read as
// escapes kept literal, then escaped for XML.
std::string workbook_text(std::string_view text);

}  // namespace vorn
