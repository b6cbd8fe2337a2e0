#include "post_processing/ir_report/write_report.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "io/xlsx/write/xlsx_formatted_writer.hpp"
#include "post_processing/ir_report/sheet_layout.hpp"

namespace vorn {

namespace {

constexpr uint32_t LABEL_COLUMN = 1;  // B, counted from A as 0
constexpr uint32_t GREY = 0xF2F2F2;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint16_t THOUSANDS_FORMAT = 3;  // "#,##0"

// Most columns a sheet may have to be printed one page wide: past them the shrunk text is too
// small to read.
constexpr uint16_t MAX_FIT_COLUMNS = 20;

// Printed, a sheet reads like the screen: landscape, with the report title, tab title and
// row-label column on every page. A sheet of a few columns fits one page width (as many pages
// down as needed); a wider one prints at its size across pages.
XlsxPrintSetup _print_setup(const SheetLayout& layout) {
  return XlsxPrintSetup{
      .landscape = true,
      .fit_to_width = layout.max_col <= MAX_FIT_COLUMNS,
      .title_rows = XlsxSpan{1, 2},
      .title_columns = XlsxSpan{LABEL_COLUMN, LABEL_COLUMN},
  };
}

XlsxCellFormat _format(const CellStyle& style) {
  XlsxCellFormat f;
  switch (style.font) {
    case CellFont::Title:
      f.font = XlsxFont{14, true};
      break;
    case CellFont::TabTitle:
      f.font = XlsxFont{12, true};
      break;
    case CellFont::TabDescription:
      // The default size, in a font entry of its own.
      f.font = XlsxFont{11, false};
      break;
    case CellFont::TableDescription:
      f.font = XlsxFont{10, true};
      break;
    case CellFont::Default:
      break;
  }
  switch (style.align) {
    case CellAlign::WrapTop:
      f.wrap = true;
      f.v_align = XlsxVAlign::Top;
      break;
    case CellAlign::LeftCenter:
      f.h_align = XlsxHAlign::Left;
      f.v_align = XlsxVAlign::Center;
      break;
    case CellAlign::Center:
      f.h_align = XlsxHAlign::Center;
      f.v_align = XlsxVAlign::Center;
      break;
    case CellAlign::None:
      break;
  }
  if (style.fill != CellFill::None) f.fill = style.fill == CellFill::White ? WHITE : GREY;
  if (style.thousands) f.num_format = THOUSANDS_FORMAT;
  return f;
}

class Formats {
 public:
  explicit Formats(XlsxFormattedWriter& writer) : writer_(writer) {}

  uint32_t get(const CellStyle& style) {
    auto [it, added] = cache_.try_emplace(style.key(), 0);
    if (added) it->second = writer_.add_format(_format(style));
    return it->second;
  }

 private:
  XlsxFormattedWriter& writer_;
  std::unordered_map<uint32_t, uint32_t> cache_;
};

void _write_sheet(XlsxFormattedWriter& writer, Formats& formats, const SheetLayout& layout) {
  XlsxFormattedSheet sheet;
  sheet.name = layout.name;
  if (!layout.cells.empty()) sheet.last_row = layout.cells.rbegin()->first.first;
  if (!layout.row_heights.empty())
    sheet.last_row = std::max(sheet.last_row, layout.row_heights.rbegin()->first);
  sheet.last_col = layout.max_col > 0 ? layout.max_col - 1u : 0u;
  if (layout.column_widths) {
    sheet.widths = {{LABEL_COLUMN, LABEL_COLUMN, LABEL_COLUMN_WIDTH},
                    {LABEL_COLUMN + 1, LAST_WIDE_COLUMN - 1u, VALUE_COLUMN_WIDTH}};
  }
  sheet.print = _print_setup(layout);
  writer.begin_sheet(std::move(sheet));

  // Rows in order, each with its height if it has one; a row with a height but no cell too.
  auto height = layout.row_heights.begin();
  uint32_t open_row = 0;
  auto start_rows_upto = [&](uint32_t row) {
    for (; height != layout.row_heights.end() && height->first < row; ++height)
      writer.row(height->first, height->second);
    if (row == UINT32_MAX || row == open_row) return;
    double h = 0;
    if (height != layout.row_heights.end() && height->first == row) h = (height++)->second;
    writer.row(row, h);
    open_row = row;
  };
  for (const auto& [pos, cell] : layout.cells) {
    start_rows_upto(pos.first);
    const uint32_t col = pos.second - 1u;
    const uint32_t format = formats.get(cell.style);
    const Value& v = cell.value;
    if (v.is_number())
      writer.number(col, v.number(), format);
    else if (v.is_text())
      writer.text(col, v.as_text(), format);
    else
      writer.blank(col, format);
  }
  start_rows_upto(UINT32_MAX);
  for (const MergeRange& m : layout.merges)
    writer.merge(m.row, m.first_col - 1u, m.row, m.last_col - 1u);
}

[[noreturn]] void _fail(const std::string& output_path) {
  std::throw_with_nested(std::runtime_error("Failed to write Excel workbook to '" + output_path +
                                            "'. Verify the directory exists and the file is not "
                                            "currently open."));
}

}  // namespace

void write_report_workbook(const Report& reports, const std::string& output_path) {
  try {
    XlsxFormattedWriter writer(output_path);
    Formats formats(writer);
    for (const auto& [tab, spec] : reports)
      _write_sheet(writer, formats, layout_report_sheet(tab, spec));
    writer.commit();
  } catch (const std::system_error&) {
    _fail(output_path);
  }
}

}  // namespace vorn
