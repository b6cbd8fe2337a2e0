// The words of the workbook file format, in one place: the head of every XML part, the namespaces
// of the parts, and the relationship and content types of the parts we read, write and add. The
// workbook writers and the annotated copy spell them from here.
#pragma once

namespace vorn {

inline constexpr const char* XLSX_XML_HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Namespaces of the parts.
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
// The three namespaces of the drawing part that places comment boxes.
inline constexpr const char* XLSX_NS_VML = "urn:schemas-microsoft-com:vml";
inline constexpr const char* XLSX_NS_VML_OFFICE = "urn:schemas-microsoft-com:office:office";
inline constexpr const char* XLSX_NS_VML_SHEET = "urn:schemas-microsoft-com:office:excel";

// Relationship types: XLSX_NS_REL, a slash and the kind of part. The reader and the annotated
// copy find a relationship by that last segment ("/styles").
inline constexpr const char* XLSX_REL_STYLES =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* XLSX_REL_COMMENTS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr const char* XLSX_REL_VML =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";

// Content types: XLSX_CT_OFFICE starts those of the sheet parts ("worksheet+xml").
inline constexpr const char* XLSX_CT_OFFICE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.";
inline constexpr const char* XLSX_CT_RELS =
    "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr const char* XLSX_CT_XML = "application/xml";
inline constexpr const char* XLSX_CT_EXTENDED_PROPERTIES =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
inline constexpr const char* XLSX_CT_WORKBOOK =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* XLSX_CT_WORKSHEET =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* XLSX_CT_STYLES =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* XLSX_CT_SHARED_STRINGS =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* XLSX_CT_THEME =
    "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr const char* XLSX_CT_COMMENTS =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
inline constexpr const char* XLSX_CT_VML =
    "application/vnd.openxmlformats-officedocument.vmlDrawing";

}  // namespace vorn
