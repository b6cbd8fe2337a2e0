// The workbook-level parts of an .xlsx package: sheet names, their parts, the shared strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "io/xlsx_zip.hpp"

namespace vorn {

struct WorkbookParts {
  std::vector<std::string> sheet_names;  // in workbook order
  std::vector<std::string> sheet_parts;  // zip entry of each sheet; empty when it has none
  std::vector<Value> shared_strings;     // texts by index, rich-text runs joined
};

// Reads the main workbook part (found through the package relationships, by default
// xl/workbook.xml), its relationships and the shared strings when present.
// Throws WorkbookError naming the missing or broken part.
WorkbookParts read_workbook_parts(const ZipArchive& zip);

// Resolves a relationship target against the folder of the part that holds it: "/xl/a.xml" is
// absolute, "worksheets/sheet1.xml" relative; "." and ".." segments are folded.
std::string resolve_target(std::string_view base_dir, std::string_view target);

}  // namespace vorn
