/*
 * Implements XlsxFormattedWriter over one State that owns the zip, the open sheet's part, the
 * format table and the list of finished sheets. Callers go begin_sheet, then rows in rising order,
 * each with cells in rising columns, and merges at any point while the sheet is open. begin_sheet
 * and commit end the open sheet, writing its buffered merges and page setup after the data and
 * recording its name and print titles for the workbook part. commit renders the styles from every
 * format added until then.
 */
#include "io/xlsx/write/xlsx_formatted_writer.hpp"

#include <stdexcept>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/write/xlsx_book_parts.hpp"
#include "io/xlsx/write/xlsx_package.hpp"
#include "io/xlsx/write/xlsx_sheet_xml.hpp"
#include "io/zip/zip_stream.hpp"

namespace vorn {
namespace {

// Fast deflate: the sheets are mostly repeated markup, level 1 keeps most of the gain.
constexpr int DEFLATE_LEVEL = 1;
// Sheet size limits: a row past MAX_ROWS raises runtime_error in row(), and a column at or past
// MAX_COLS raises logic_error in take_column.
constexpr uint32_t MAX_ROWS = 1048576;
constexpr uint32_t MAX_COLS = 16384;

}  // namespace

struct XlsxFormattedWriter::State {
  // `part` keeps a reference to `zip`; zip is declared first, so it is built first.
  explicit State(const std::string& path) : zip(path, DEFLATE_LEVEL), part(zip) {}

  ZipStreamWriter zip;
  XlsxSheetXml part;  // the open sheet's XML
  XlsxCellFormats formats;
  std::vector<XlsxBookSheet> done;
  // The open sheet.
  bool open = false;
  XlsxFormattedSheet sheet;
  std::string merges;
  size_t merge_count = 0;
  uint32_t last_row = 0;
  uint32_t next_col = 0;  // the lowest column the next cell of the row may take

  // Checks that `col` may take the next cell of the open row.
  void take_column(uint32_t col) {
    if (!part.row_open()) throw std::logic_error("cell written outside a row");
    // Columns must strictly rise within a row: after column 3, next_col is 4 and a second cell in
    // column 3 throws.
    if (col < next_col || col >= MAX_COLS) throw std::logic_error("cell out of column order");
    next_col = col + 1;
  }

  // The sheet number done.size()+1 names the entry sheet{n}.xml, which is the target
  // write_xlsx_book_parts gives the sheet at that position.
  void begin(XlsxFormattedSheet s) {
    sheet = std::move(s);
    open = true;
    last_row = 0;
    merges.clear();
    merge_count = 0;
    part.begin(done.size() + 1);
    std::string& xml = part.xml();
    // <sheetPr> comes first, then <dimension>, then the views, in the order the worksheet part
    // takes them.
    part.sheet_properties(sheet.print);
    // Example: last_row 20 and last_col 3 give ref "A1:D20".
    if (sheet.last_row > 0)
      xml += "<dimension ref=\"A1:" + part.letters_of(sheet.last_col) +
             std::to_string(sheet.last_row) + "\"/>";
    part.sheet_view_start();
    // This writer has no panes, so the sheet view closes empty.
    xml += "/>";
    part.sheet_data_start(sheet.widths);
  }

  void end() {
    // Returns at once when no sheet is open, so commit works with no sheet begun and after a sheet
    // already ended.
    if (!open) return;
    open = false;
    part.end_sheet_data();
    std::string& xml = part.xml();
    // Merges are buffered because merge() may come between rows, while <mergeCells> must follow
    // <sheetData>.
    if (merge_count > 0) {
      xml += "<mergeCells count=\"" + std::to_string(merge_count) + "\">";
      xml += merges;
      xml += "</mergeCells>";
    }
    part.page_margins(sheet.print);
    part.end();
    merges.clear();
    // Frees the merge buffer's memory before the next sheet.
    merges.shrink_to_fit();
    // Computed before sheet.name is moved out on the next line. done.size() before the push_back
    // is this sheet's index from 0, its localSheetId.
    const std::string titles = xlsx_print_titles(sheet.name, sheet.print);
    XlsxBookSheet book_sheet{std::move(sheet.name), ""};
    if (!titles.empty())
      book_sheet.defined_name = xlsx_defined_name("_xlnm.Print_Titles", done.size(), titles, false);
    done.push_back(std::move(book_sheet));
  }
};

XlsxFormattedWriter::XlsxFormattedWriter(const std::string& final_path)
    : s_(std::make_unique<State>(final_path)) {}

XlsxFormattedWriter::~XlsxFormattedWriter() = default;

uint32_t XlsxFormattedWriter::add_format(const XlsxCellFormat& format) {
  return s_->formats.add(format);
}

void XlsxFormattedWriter::begin_sheet(XlsxFormattedSheet sheet) {
  s_->end();
  s_->begin(std::move(sheet));
}

void XlsxFormattedWriter::row(uint32_t row, double height) {
  State& s = *s_;
  if (!s.open) throw std::logic_error("row written outside a sheet");
  // Rows must strictly rise; since last_row starts at 0, row 0 is also rejected.
  if (row <= s.last_row) throw std::logic_error("row out of order");
  if (row > MAX_ROWS)
    throw std::runtime_error("row " + std::to_string(row) + " past the last row of the sheet " +
                             s.sheet.name);
  s.last_row = row;
  s.part.begin_row(row, height);
  // Each row starts its column check from A again.
  s.next_col = 0;
}

void XlsxFormattedWriter::number(uint32_t col, double x, uint32_t format) {
  s_->take_column(col);
  s_->part.number(col, x, format);
}

void XlsxFormattedWriter::text(uint32_t col, std::string_view text, uint32_t format) {
  s_->take_column(col);
  // An empty text becomes a blank cell, since XlsxSheetXml::text reads the text's first and last
  // characters.
  if (text.empty())
    s_->part.blank(col, format);
  else
    s_->part.text(col, text, format);
}

void XlsxFormattedWriter::blank(uint32_t col, uint32_t format) {
  s_->take_column(col);
  s_->part.blank(col, format);
}

void XlsxFormattedWriter::merge(uint32_t first_row, uint32_t first_col, uint32_t last_row,
                                uint32_t last_col) {
  State& s = *s_;
  if (!s.open) throw std::logic_error("merge outside a sheet");
  // The range reference is built from letters and row numbers: (1, 0, 1, 3) gives "A1:D1".
  s.merges += "<mergeCell ref=\"";
  s.merges += s.part.letters_of(first_col);
  s.merges += std::to_string(first_row);
  s.merges += ':';
  s.merges += s.part.letters_of(last_col);
  s.merges += std::to_string(last_row);
  s.merges += "\"/>";
  ++s.merge_count;
}

void XlsxFormattedWriter::commit() {
  s_->end();
  // The true flag adds docProps/app.xml.
  write_xlsx_book_parts(s_->zip, s_->done, s_->formats.styles_part(), true);
  // The rename comes last, after every part is in the archive.
  s_->zip.commit();
}

}  // namespace vorn
