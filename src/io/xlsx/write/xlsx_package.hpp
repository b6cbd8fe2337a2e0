// Texts every workbook we write shares beyond the format's words (io/xlsx/vocabulary.hpp):
// numbers and sheet names as a part's text.
#pragma once

#include <string>

namespace vorn {

// A number in its shortest form that reads back as the same double.
std::string xlsx_number_text(double x);

// A sheet name as formula text: quoted (inner quotes doubled) unless plain letters and digits.
std::string xlsx_sheet_ref(const std::string& name);

}  // namespace vorn
