// The cell formats of a workbook and its styles part: each format a font (the default one or
// a size and weight of its own), an alignment, an optional solid fill and a built-in number
// format. Formats are numbered in the order they are added, after the default look (number 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

enum class XlsxHAlign : uint8_t { None, Left, Center };
enum class XlsxVAlign : uint8_t { None, Top, Center };

struct XlsxFont {
  double size = 11;
  bool bold = false;

  bool operator==(const XlsxFont&) const = default;
};

struct XlsxCellFormat {
  // A font entry of its own (the default face at this size and weight); the workbook's default
  // font (Calibri 11) when empty.
  std::optional<XlsxFont> font = std::nullopt;
  XlsxHAlign h_align = XlsxHAlign::None;
  XlsxVAlign v_align = XlsxVAlign::None;
  bool wrap = false;
  std::optional<uint32_t> fill = std::nullopt;  // solid fill colour 0xRRGGBB
  uint16_t num_format = 0;  // a built-in number format: 0 "General", 3 "#,##0", ...

  bool operator==(const XlsxCellFormat&) const = default;
};

class XlsxCellFormats {
 public:
  // The number of `format`; an equal format added before keeps its number.
  uint32_t add(const XlsxCellFormat& format);
  // The styles part (xl/styles.xml) holding every format added.
  std::string styles_part() const;

 private:
  std::vector<XlsxCellFormat> formats_;
};

}  // namespace vorn
