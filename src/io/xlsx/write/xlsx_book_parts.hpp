// The parts of a workbook package around its sheets, written once the sheets are: the workbook
// part (sheet list and defined names), its relationships, the styles, the package relationships
// and the content types, with the application properties where asked for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/zip/zip_stream.hpp"

namespace vorn {

struct XlsxBookSheet {
  std::string name;
  std::string defined_name;  // a <definedName> element local to the sheet, "" for none
};

// A <definedName> element `name` local to sheet `sheet_index` (from 0) over `formula`.
std::string xlsx_defined_name(std::string_view name, size_t sheet_index, std::string_view formula,
                              bool hidden);

// Adds the parts to `zip`, sheet i being the part xl/worksheets/sheet{i+1}.xml. `styles_part`
// is the whole styles part. With `app_properties` the package names the application (see
// docProps/app.xml below).
void write_xlsx_book_parts(ZipStreamWriter& zip, const std::vector<XlsxBookSheet>& sheets,
                           std::string_view styles_part, bool app_properties);

}  // namespace vorn
