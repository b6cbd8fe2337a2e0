// A workbook of formatted sheets written front to back into its zip archive (see ZipStreamWriter):
// cells in the caller's cell formats (XlsxCellFormats), merged ranges, explicit row heights,
// column widths and a print setup. Texts go inline into the cells, so no table of strings is kept;
// each sheet's part is deflated as its rows come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx/write/xlsx_cell_formats.hpp"
#include "io/xlsx/write/xlsx_sheet_xml.hpp"

namespace vorn {

struct XlsxFormattedSheet {
  std::string name;
  // The used range, A1 to this cell (row from 1, column from 0); none when last_row is 0.
  uint32_t last_row = 0, last_col = 0;
  std::vector<XlsxColumnWidth> widths;
  XlsxPrintSetup print;
};

class XlsxFormattedWriter {
 public:
  // Writes into a temporary file beside `final_path`, renamed into place by commit(). Failures
  // throw: std::system_error ("Cannot write {final_path}: ...") or std::runtime_error.
  explicit XlsxFormattedWriter(const std::string& final_path);
  ~XlsxFormattedWriter();
  XlsxFormattedWriter(const XlsxFormattedWriter&) = delete;
  XlsxFormattedWriter& operator=(const XlsxFormattedWriter&) = delete;

  // The number of a cell format for the cell calls (0 is the default look); at any time before
  // commit().
  uint32_t add_format(const XlsxCellFormat& format);

  // Starts the next sheet, ending the one before.
  void begin_sheet(XlsxFormattedSheet sheet);
  // Starts row `row` (from 1; rows ascend and may skip), `height` points tall when above 0.
  void row(uint32_t row, double height = 0);
  // Cells of the current row, in ascending column order (column 0 is A).
  void number(uint32_t col, double x, uint32_t format = 0);
  // An empty text gives a blank cell.
  void text(uint32_t col, std::string_view s, uint32_t format = 0);
  void blank(uint32_t col, uint32_t format = 0);
  // Merges a range of the current sheet (rows from 1, columns from 0).
  void merge(uint32_t first_row, uint32_t first_col, uint32_t last_row, uint32_t last_col);
  // Ends the last sheet, writes the workbook's other parts and renames the file into place.
  void commit();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vorn
