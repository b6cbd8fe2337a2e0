// A copy of an input workbook with chosen cells highlighted and commented, everything else carried
// over unchanged: zip entries that need no change are copied with their compressed bytes as they
// are; the marked sheets, the styles, the comment and drawing parts, the sheets' relationships
// and the content types are rewritten.
#pragma once

#include <string>
#include <vector>

#include "io/xlsx/annotate/cell_marks.hpp"

namespace vorn {

// Writes the annotated copy of `input_path` to `output_path` (under a temporary name, renamed
// when complete). Throws WorkbookError naming the reason when the input cannot be annotated (a
// part it does not understand, a sheet that does not exist, a damaged entry) and
// std::system_error when the output cannot be written; no file is left behind then.
void annotate_workbook(const std::string& input_path, const std::string& output_path,
                       const std::vector<CellMark>& marks);

}  // namespace vorn
