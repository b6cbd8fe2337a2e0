// The workbook-level parts of an .xlsx package: sheet names, their parts, the shared strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace vorn {

// The shared strings: texts by index, rich-text runs joined. A text longer than a cell may hold
// (MAX_CELL_CHARS) is not kept: it stays missing here and its index is listed in `too_long`,
// so that a cell of a sheet that is read and refers to it is refused, naming that cell.
struct SharedStrings {
  std::vector<Value> texts;
  std::vector<uint32_t> too_long;  // ascending
  bool is_too_long(uint64_t index) const;
};

struct WorkbookParts {
  std::vector<std::string> sheet_names;  // in workbook order
  std::vector<std::string> sheet_parts;  // zip entry of each sheet; empty when it has none
  SharedStrings shared_strings;
};

// Reads the main workbook part (found through the package relationships, by default
// xl/workbook.xml), its relationships and the shared strings when present.
// Throws WorkbookError naming the missing or broken part.
WorkbookParts read_workbook_parts(const ZipArchive& zip);

// Resolves a relationship target against the folder of the part that holds it: "/xl/a.xml" is
// absolute, "worksheets/sheet1.xml" relative; "." and ".." segments are folded.
std::string resolve_target(std::string_view base_dir, std::string_view target);

}  // namespace vorn
