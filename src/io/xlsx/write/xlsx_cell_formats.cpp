/*
 * Gathers the distinct cell formats a workbook uses and renders them as the styles part. add
 * numbers each format by its first appearance, from 1, and gives 0 to the all-default format,
 * which is the fixed first <xf> of cellXfs. styles_part builds the font and fill tables from the
 * stored formats in order, so their ids are known only then, and the part holds exactly the
 * formats added before the call.
 */
#include "io/xlsx/write/xlsx_cell_formats.hpp"

#include <algorithm>
#include <cstdio>

#include "io/xlsx/vocabulary.hpp"
#include "io/xlsx/write/xlsx_package.hpp"

namespace vorn {
namespace {

// The default font of the workbook, in the theme's body face and text colour.
constexpr const char* DEFAULT_FONT =
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font>";

// A linear scan: returns the position of an equal item, or appends the item and returns the new
// last position.
template <typename T>
size_t _index_of(std::vector<T>& items, const T& item) {
  auto it = std::find(items.begin(), items.end(), item);
  if (it != items.end()) return static_cast<size_t>(it - items.begin());
  items.push_back(item);
  return items.size() - 1;
}

// Keeps the low 24 bits and writes them as six upper-case hex digits after "00". Example:
// 0x1FF8000 gives "00FF8000".
std::string _rgb(uint32_t colour) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "00%06X", static_cast<unsigned>(colour & 0xFFFFFF));
  return buf;
}

// Null for None, so the caller writes no horizontal attribute.
const char* _h_align(XlsxHAlign a) {
  switch (a) {
    case XlsxHAlign::Left:
      return "left";
    case XlsxHAlign::Center:
      return "center";
    case XlsxHAlign::None:
      break;
  }
  return nullptr;
}

const char* _v_align(XlsxVAlign a) {
  switch (a) {
    case XlsxVAlign::Top:
      return "top";
    case XlsxVAlign::Center:
      return "center";
    case XlsxVAlign::None:
      break;
  }
  return nullptr;
}

}  // namespace

// The default format is not stored, so it always stays 0. Other formats get their position plus 1,
// matching their <xf> in styles_part. Example: the first distinct format gets 1, and adding an
// equal one again returns 1.
uint32_t XlsxCellFormats::add(const XlsxCellFormat& format) {
  if (format == XlsxCellFormat{}) return 0;
  return static_cast<uint32_t>(_index_of(formats_, format) + 1);
}

std::string XlsxCellFormats::styles_part() const {
  // Fonts and fills in the order the formats first use them, after the entries every
  // workbook starts with (the default font; no fill and the reserved grey pattern).
  std::vector<XlsxFont> fonts;
  std::vector<uint32_t> fills;
  std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (const XlsxCellFormat& f : formats_) {
    // Font 0 is DEFAULT_FONT, so fonts of their own start at 1. Fills 0 and 1 are the fixed none
    // and gray125 entries, so solid fills start at 2. Example: the first format with fill 0xFF0000
    // gets fillId 2.
    const size_t font = f.font ? _index_of(fonts, *f.font) + 1 : 0;
    const size_t fill = f.fill ? _index_of(fills, *f.fill) + 2 : 0;
    const char* h = _h_align(f.h_align);
    const char* v = _v_align(f.v_align);
    // The <alignment> child and applyAlignment are written only when some alignment or wrapping is
    // set; otherwise the <xf> closes empty.
    const bool aligned = h || v || f.wrap;
    xfs += "<xf numFmtId=\"" + std::to_string(f.num_format) + "\" fontId=\"" +
           std::to_string(font) + "\" fillId=\"" + std::to_string(fill) +
           "\" borderId=\"0\" xfId=\"0\"";
    if (f.num_format != 0) xfs += " applyNumberFormat=\"1\"";
    if (font != 0) xfs += " applyFont=\"1\"";
    if (fill != 0) xfs += " applyFill=\"1\"";
    if (!aligned) {
      xfs += "/>";
      continue;
    }
    xfs += " applyAlignment=\"1\"><alignment";
    if (h) xfs += std::string(" horizontal=\"") + h + "\"";
    if (v) xfs += std::string(" vertical=\"") + v + "\"";
    if (f.wrap) xfs += " wrapText=\"1\"";
    xfs += "/></xf>";
  }

  std::string xml = XLSX_XML_HEAD;
  xml += "<styleSheet xmlns=\"";
  xml += XLSX_NS_MAIN;
  // The count includes the default font written first.
  xml += "\"><fonts count=\"" + std::to_string(fonts.size() + 1) + "\">";
  xml += DEFAULT_FONT;
  for (const XlsxFont& font : fonts) {
    xml += "<font>";
    if (font.bold) xml += "<b/>";
    xml += "<sz val=\"" + xlsx_number_text(font.size) + "\"/><name val=\"Calibri\"/></font>";
  }
  xml += "</fonts><fills count=\"" + std::to_string(fills.size() + 2) +
         "\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>";
  for (uint32_t colour : fills) {
    const std::string rgb = _rgb(colour);
    xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + rgb +
           "\"/><bgColor rgb=\"" + rgb + "\"/></patternFill></fill>";
  }
  xml +=
      "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
      std::to_string(formats_.size() + 1) + "\">";
  xml += xfs;
  xml +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  return xml;
}

}  // namespace vorn
