// What an annotated copy says about a cell, and how a marked cell looks: the marks the program
// hands to the annotation, and the colours and author the annotation parts write for them.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace vorn
