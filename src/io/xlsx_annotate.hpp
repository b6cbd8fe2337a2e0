// A copy of an input workbook with chosen cells highlighted and commented, everything else carried
// over unchanged: zip entries that need no change are copied with their compressed bytes as they
// are; the marked sheets, the styles, the comment and drawing parts, the sheets' relationships
// and the content types are rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

enum class MarkSeverity : uint8_t { Error, Note };

// One thing to say about one cell. Marks on the same cell share one comment (their texts one
// below the other) and its highlight is the error colour when any of them is an error.
struct CellMark {
  std::string sheet;  // the sheet's name as the workbook gives it
  uint32_t row = 0;   // 0-based sheet row
  uint32_t col = 0;   // 0-based sheet column
  std::string text;   // the comment text, plain
  MarkSeverity severity = MarkSeverity::Error;
};

// The fill colours (ARGB) of marked cells.
inline constexpr const char* ERROR_FILL_RGB = "FFFFC7CE";
inline constexpr const char* NOTE_FILL_RGB = "FFFFF2CC";
// The author of the comments the annotation adds.
inline constexpr const char* MARK_AUTHOR = "VORN checks";

// Writes the annotated copy of `input_path` to `output_path` (under a temporary name, renamed
// when complete). Throws WorkbookError naming the reason when the input cannot be annotated (a
// part it does not understand, a sheet that does not exist, a damaged entry) and
// std::system_error when the output cannot be written; no file is left behind then.
void annotate_workbook(const std::string& input_path, const std::string& output_path,
                       const std::vector<CellMark>& marks);

}  // namespace vorn
