// A workbook written row by row straight into its zip archive: cells go out as they come (texts
// inline, so no table of strings grows), so that a sheet of a million rows costs little memory
// and time. Cells hold texts and numbers, plain, bold or as a link to a cell of another
// workbook; a sheet may freeze its top rows, carry an autofilter over what was written and
// have a print setup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx/write/xlsx_sheet_xml.hpp"

namespace vorn {

// Most rows of a worksheet, and most links one worksheet may carry.
inline constexpr uint32_t XLSX_MAX_ROWS = 1048576;
inline constexpr size_t XLSX_MAX_LINKS_PER_SHEET = 65530;
// Longest link address (target, '#' and location) a link may have.
inline constexpr size_t XLSX_MAX_URL_LENGTH = 2079;

enum class XlsxStyle : uint8_t { Plain = 0, Bold = 1, Link = 2 };

struct XlsxSheetLayout {
  std::string name;
  std::vector<double> widths;  // column widths in characters, from column A
  uint32_t frozen_rows = 0;
  bool autofilter = false;  // over every written row and the columns of `widths`
};

class XlsxStreamWriter {
 public:
  // Writes into a temporary file beside `final_path`, renamed into place by commit(). Failures
  // throw: std::system_error ("Cannot write {final_path}: ...") or std::runtime_error.
  explicit XlsxStreamWriter(const std::string& final_path);
  ~XlsxStreamWriter();
  XlsxStreamWriter(const XlsxStreamWriter&) = delete;
  XlsxStreamWriter& operator=(const XlsxStreamWriter&) = delete;

  // Starts the next sheet, ending the one before; printed as `print` says.
  void begin_sheet(XlsxSheetLayout layout, XlsxPrintSetup print = {});
  // Starts the next row of the sheet (the first call starts row 1) and returns its number.
  uint32_t row();
  // Cells of the current row, in ascending column order (column 0 is A). An empty text leaves
  // the cell out.
  void text(uint32_t col, std::string_view s, XlsxStyle style = XlsxStyle::Plain);
  void number(uint32_t col, double x);
  // `shown`, linked to `location` (for example 'Sheet 1'!B7) in the workbook at `target` (a
  // relative path or a file URL). Past the links a sheet may carry, or when the address is too
  // long, the cell holds the plain text.
  void link(uint32_t col, std::string_view shown, std::string_view target,
            std::string_view location);
  // Ends the last sheet, writes the workbook's other parts and flushes the file to the disk,
  // under its temporary name; nothing may be written after it.
  void finish();
  // Finishes the workbook unless finish() did, then renames the file into place.
  void commit();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vorn
