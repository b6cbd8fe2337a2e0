// The XML of one worksheet part, written into its zip entry as the rows come: the part's head,
// rows, cells (inline texts, numbers, blanks) in a cell format by number, column widths and page
// margins, buffered and handed to the entry in large pieces. The workbook writers add the
// elements only their kind of sheet has through xml().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/zip/zip_stream.hpp"

namespace vorn {

// The most characters a cell holds; longer texts are cut to it.
inline constexpr size_t XLSX_MAX_CELL_CHARS = 32767;

// Columns from 0 (A); the width as the file stores it (characters of the default font's digit
// width, padding included).
struct XlsxColumnWidth {
  uint32_t first = 0, last = 0;
  double width = 0;
};

// A span of rows (from 1) or of columns (from 0), both ends included.
struct XlsxSpan {
  uint32_t first = 0, last = 0;
};

// How a sheet prints.
struct XlsxPrintSetup {
  bool landscape = false;
  bool fit_to_width = false;                          // one page wide, as many pages tall as needed
  std::optional<XlsxSpan> title_rows = std::nullopt;  // printed at the top of every page
  std::optional<XlsxSpan> title_columns = std::nullopt;  // printed at the left of every page
  // Prints the sheet's columns only (a print area over them): a long text that runs on past the
  // last column on screen then does not widen what is fitted to the page.
  bool columns_only = false;
};

// The print titles of sheet `sheet_name` as a defined name's formula (columns first, then
// rows), "" when it has none.
std::string xlsx_print_titles(const std::string& sheet_name, const XlsxPrintSetup& print);

class XlsxSheetXml {
 public:
  explicit XlsxSheetXml(ZipStreamWriter& zip) : zip_(zip) {}

  // Opens the entry of sheet `number` (from 1) and writes the head of its part up to the root
  // element's start tag.
  void begin(size_t number);
  // The part's text not yet handed to the entry, for the elements the caller writes itself.
  std::string& xml() { return xml_; }

  // "<sheetViews><sheetView" with the first sheet selected, open for the caller to close.
  void sheet_view_start();
  // Closes the sheet views, then the row format, the column widths and the start of the data.
  void sheet_data_start(const std::vector<XlsxColumnWidth>& widths);

  // Starts row `row` (from 1), `height` points tall when above 0, ending the row before.
  void begin_row(uint32_t row, double height = 0);
  // Ends the open row, if any; a large enough buffer goes to the entry then.
  void end_row();
  bool row_open() const { return row_open_; }
  // The open row's number as text.
  const std::string& row_text() const { return row_text_; }
  // A column's letters ("A" for 0), kept once made.
  const std::string& letters_of(uint32_t col) {
    while (letters_.size() <= col) grow_letters();
    return letters_[col];
  }

  // Cells of the open row in cell format `format` (0 is the default look). `s` is not empty and
  // is cut to XLSX_MAX_CELL_CHARS characters at a character boundary (a longer text makes the
  // workbook unreadable to spreadsheet programs); a number that is not finite goes in as its
  // text.
  void text(uint32_t col, std::string_view s, uint32_t format);
  void number(uint32_t col, double x, uint32_t format);
  void blank(uint32_t col, uint32_t format);

  // Ends the open row and the sheet's data.
  void end_sheet_data();
  // The <sheetPr> a print setup needs (fitting to pages), if any: first in the part.
  void sheet_properties(const XlsxPrintSetup& print);
  // The default page margins, then the page setup.
  void page_margins(const XlsxPrintSetup& print = {});
  // Hands the buffer and then `data` to the entry, `data` without a copy.
  void write_through(std::string_view data);
  // Closes the root element and the entry.
  void end();

 private:
  void cell_start(uint32_t col, uint32_t format);
  void grow_letters();

  ZipStreamWriter& zip_;
  std::string xml_;
  size_t number_ = 0;
  bool row_open_ = false;
  std::string row_text_;
  std::vector<std::string> letters_;
};

}  // namespace vorn
