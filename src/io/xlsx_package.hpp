// The pieces every workbook package we write shares: the XML head and namespaces of its parts,
// numbers and sheet names as a part's text.
#pragma once

#include <string>

namespace vorn {

inline constexpr const char* XLSX_XML_HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* XLSX_NS_MAIN =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* XLSX_NS_REL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* XLSX_NS_PKG_REL =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* XLSX_NS_EXTENDED_PROPERTIES =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr const char* XLSX_NS_CONTENT_TYPES =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* XLSX_CT_OFFICE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.";
inline constexpr const char* XLSX_CT_RELS =
    "application/vnd.openxmlformats-package.relationships+xml";

// A number in its shortest form that reads back as the same double.
std::string xlsx_number_text(double x);

// A sheet name as formula text: quoted (inner quotes doubled) unless plain letters and digits.
std::string xlsx_sheet_ref(const std::string& name);

}  // namespace vorn
