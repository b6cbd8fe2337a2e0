/*
 * Writes a formatted workbook into a zip stream. Each sheet's XML is built in a buffer while cells
 * arrive and is written to its zip entry in pieces, so only one sheet is open at a time.
 * begin_sheet ends the open sheet and starts the next entry; row opens a row, and number, text and
 * blank add cells to it in strictly increasing column order. Merges are collected aside and
 * written after the sheet data. Finished sheets stay in State::done, so commit, after closing the
 * last sheet, can write the workbook, its relationships, the styles from the added formats and the
 * package parts, then commit the zip.
 */
#include "io/xlsx_formatted_writer.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "io/xlsx_package.hpp"
#include "io/xlsx_sheet_parser.hpp"
#include "io/xml_escape.hpp"
#include "io/zip_stream.hpp"

namespace vorn {
namespace {

// Fast deflate: the sheets are mostly repeated markup, level 1 keeps most of the gain.
constexpr int DEFLATE_LEVEL = 1;
// The sheet buffer goes to the zip once it holds 256 KiB (262144 bytes), which is checked only
// when a row ends.
constexpr size_t SHEET_FLUSH = size_t{256} << 10;
// These are the row and column limits of a worksheet; the last column index a cell may take is
// 16383.
constexpr uint32_t MAX_ROWS = 1048576;
constexpr uint32_t MAX_COLS = 16384;

// `text` cut to the characters a cell holds (UTF-8: continuation bytes start no character).
std::string_view _cell_text(std::string_view text) {
  // A text never has more characters than bytes, so one this short needs no counting.
  if (text.size() <= XLSX_MAX_CELL_CHARS) return text;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // For example, with a limit of 2, "aéz" (bytes a, C3, A9, z) counts a and C3, skips A9 and
    // cuts before z, keeping "aé" whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > XLSX_MAX_CELL_CHARS) return text.substr(0, i);
  }
  return text;
}

// "$B:$B" or "$1:$2": a whole span of columns or rows as an absolute reference.
std::string _column_span(const XlsxSpan& s) {
  // Columns go through column_letters as 0-based indexes, like cells and widths, while rows are
  // written as the numbers given.
  return "$" + column_letters(s.first) + ":$" + column_letters(s.last);
}
std::string _row_span(const XlsxSpan& s) {
  return "$" + std::to_string(s.first) + ":$" + std::to_string(s.last);
}

}  // namespace

struct XlsxFormattedWriter::State {
  explicit State(const std::string& path) : zip(path, DEFLATE_LEVEL) {}

  ZipStreamWriter zip;
  XlsxCellFormats formats;
  // Finished sheets in the order they were written; write_workbook numbers them from this order
  // and reads their names and print setups.
  std::vector<XlsxFormattedSheet> done;
  // The open sheet.
  bool open = false;
  XlsxFormattedSheet sheet;
  std::string xml;
  // Merges are held apart because mergeCells must come after sheetData, which is still being
  // written.
  std::string merges;
  size_t merge_count = 0;
  uint32_t last_row = 0;
  bool row_open = false;
  uint32_t next_col = 0;  // the lowest column the next cell of the row may take
  // The row number is kept as text so each cell reference of the row reuses it.
  std::string row_text;   // the current row number as text
  std::vector<std::string> letters;

  const std::string& letters_of(uint32_t col) {
    while (letters.size() <= col) letters.push_back(column_letters(uint32_t(letters.size())));
    return letters[col];
  }

  void cell_start(uint32_t col, uint32_t format) {
    // end closes any open row, so this also refuses cells written before any sheet or after one
    // has ended.
    if (!row_open) throw std::logic_error("cell written outside a row");
    // For example, cells at columns 0 and 2 are accepted, but a cell at column 1 after them
    // throws, as does a repeated column.
    if (col < next_col || col >= MAX_COLS) throw std::logic_error("cell out of column order");
    next_col = col + 1;
    xml += "<c r=\"";
    xml += letters_of(col);
    xml += row_text;
    xml += '"';
    // Format 0 is left implicit as the default style.
    if (format != 0) {
      xml += " s=\"";
      xml += std::to_string(format);
      xml += '"';
    }
  }

  void end_row() {
    if (!row_open) return;
    xml += "</row>";
    row_open = false;
    // Flushing only between rows means every chunk written ends on a whole row; the buffer can
    // exceed 256 KiB by up to one row.
    if (xml.size() >= SHEET_FLUSH) {
      zip.write(xml);
      xml.clear();
    }
  }

  void begin(XlsxFormattedSheet s) {
    sheet = std::move(s);
    open = true;
    last_row = 0;
    merges.clear();
    merge_count = 0;
    // The sheet's part name, and later its sheetId and relationship id, come from its position
    // among the finished sheets.
    const size_t n = done.size() + 1;
    zip.begin_entry("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    xml = XLSX_XML_HEAD;
    xml += "<worksheet xmlns=\"";
    xml += XLSX_NS_MAIN;
    xml += "\" xmlns:r=\"";
    xml += XLSX_NS_REL;
    xml += "\">";
    // The elements follow the order the worksheet schema requires: sheetPr, dimension, sheetViews,
    // sheetFormatPr, cols and sheetData, then, in end, mergeCells, pageMargins and pageSetup.
    if (sheet.print.fit_to_width) xml += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    // The dimension comes from the layout's declared last row and column, not from the rows
    // actually written, and is left out when no last row is given.
    if (sheet.last_row > 0)
      xml += "<dimension ref=\"A1:" + letters_of(sheet.last_col) + std::to_string(sheet.last_row) +
             "\"/>";
    xml += "<sheetViews><sheetView ";
    // Only the first sheet is marked selected.
    if (n == 1) xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.widths.empty()) {
      xml += "<cols>";
      for (const XlsxColumnWidth& w : sheet.widths)
        xml += "<col min=\"" + std::to_string(w.first + 1) + "\" max=\"" +
               std::to_string(w.last + 1) + "\" width=\"" + xlsx_number_text(w.width) +
               "\" customWidth=\"1\"/>";
      xml += "</cols>";
    }
    xml += "<sheetData>";
  }

  void end() {
    if (!open) return;
    // The last row is closed before sheetData ends; all that remains in the buffer goes out in the
    // single write below.
    end_row();
    open = false;
    xml += "</sheetData>";
    if (merge_count > 0) {
      xml += "<mergeCells count=\"" + std::to_string(merge_count) + "\">";
      xml += merges;
      xml += "</mergeCells>";
    }
    xml +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>";
    const XlsxPrintSetup& p = sheet.print;
    if (p.landscape || p.fit_to_width) {
      xml += "<pageSetup";
      if (p.landscape) xml += " orientation=\"landscape\"";
      if (p.fit_to_width) xml += " fitToHeight=\"0\"";  // one page wide is the default
      xml += "/>";
    }
    xml += "</worksheet>";
    zip.write(xml);
    zip.end_entry();
    xml.clear();
    merges.clear();
    // shrink_to_fit releases the merge text of a large sheet before the next sheet starts.
    merges.shrink_to_fit();
    // The sheet is moved to done only after its entry is complete, and write_workbook still uses
    // its name and print setup.
    done.push_back(std::move(sheet));
  }

  // The print titles of a sheet as a defined name's formula: columns first, then rows.
  static std::string print_titles(const XlsxFormattedSheet& s) {
    // For example, title rows 1..2 alone give the sheet reference, '!' and $1:$2; with title
    // columns as well, the column span comes first, separated by a comma.
    const std::string ref = xlsx_sheet_ref(s.name) + "!";
    std::string formula;
    if (s.print.title_columns) formula = ref + _column_span(*s.print.title_columns);
    if (s.print.title_rows) {
      if (!formula.empty()) formula += ',';
      formula += ref + _row_span(*s.print.title_rows);
    }
    return formula;
  }

  void write_workbook() {
    std::string wb = XLSX_XML_HEAD;
    wb += "<workbook xmlns=\"";
    wb += XLSX_NS_MAIN;
    wb += "\" xmlns:r=\"";
    wb += XLSX_NS_REL;
    wb += "\"><bookViews><workbookView/></bookViews><sheets>";
    std::string names, rels, types;
    for (size_t i = 0; i < done.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      wb += "<sheet name=\"";
      append_xml_escaped(wb, done[i].name, XmlEscape::WorkbookText);
      wb += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      const std::string titles = print_titles(done[i]);
      if (!titles.empty()) {
        // localSheetId is the sheet's 0-based position, while its sheetId and relationship id are
        // 1-based.
        names +=
            "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(i) + "\">";
        append_xml_escaped(names, titles, XmlEscape::WorkbookText);
        names += "</definedName>";
      }
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + XLSX_NS_REL +
              "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
               XLSX_CT_OFFICE + "worksheet+xml\"/>";
    }
    wb += "</sheets>";
    if (!names.empty()) wb += "<definedNames>" + names + "</definedNames>";
    wb += "</workbook>";
    zip.add_entry("xl/workbook.xml", wb);

    // The styles relationship takes the id after the last sheet's, so with three sheets
    // (rId1..rId3) the styles get rId4 and no id is used twice.
    rels += "<Relationship Id=\"rId" + std::to_string(done.size() + 1) + "\" Type=\"" +
            XLSX_NS_REL + "/styles\" Target=\"styles.xml\"/>";
    zip.add_entry("xl/_rels/workbook.xml.rels", std::string(XLSX_XML_HEAD) +
                                                    "<Relationships xmlns=\"" + XLSX_NS_PKG_REL +
                                                    "\">" + rels + "</Relationships>");
    zip.add_entry("xl/styles.xml", formats.styles_part());
    // The application the package names: spreadsheet programs that open it (LibreOffice among
    // them) then size rows without an explicit height as that program does, as they do for the
    // files of most other writers.
    zip.add_entry("docProps/app.xml", std::string(XLSX_XML_HEAD) + "<Properties xmlns=\"" +
                                          XLSX_NS_EXTENDED_PROPERTIES +
                                          "\"><Application>Microsoft Excel</Application>"
                                          "</Properties>");
    zip.add_entry("_rels/.rels", std::string(XLSX_XML_HEAD) + "<Relationships xmlns=\"" +
                                     XLSX_NS_PKG_REL + "\"><Relationship Id=\"rId1\" Type=\"" +
                                     XLSX_NS_REL +
                                     "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                     "<Relationship Id=\"rId2\" Type=\"" +
                                     XLSX_NS_REL +
                                     "/extended-properties\" Target=\"docProps/app.xml\"/>"
                                     "</Relationships>");
    // Every part this writer adds has its content type here, either through the rels and xml
    // defaults or through an Override for each sheet and fixed part.
    zip.add_entry("[Content_Types].xml",
                  std::string(XLSX_XML_HEAD) + "<Types xmlns=\"" + XLSX_NS_CONTENT_TYPES +
                      "\"><Default Extension=\"rels\" ContentType=\"" + XLSX_CT_RELS +
                      "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
                      XLSX_CT_OFFICE + "sheet.main+xml\"/>" + types +
                      "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + XLSX_CT_OFFICE +
                      "styles+xml\"/><Override PartName=\"/docProps/app.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-"
                      "properties+xml\"/></Types>");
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
  // Rows must strictly increase, and rows that are skipped are simply absent: row 7 after row 5 is
  // accepted and leaves row 6 empty, while row 3 after row 5 throws.
  if (row <= s.last_row) throw std::logic_error("row out of order");
  // A row past the sheet limit raises runtime_error naming the sheet, not the logic_error of the
  // order checks.
  if (row > MAX_ROWS)
    throw std::runtime_error("row " + std::to_string(row) + " past the last row of the sheet " +
                             s.sheet.name);
  // Closing the previous row here gives the buffer a chance to flush before the new row starts.
  s.end_row();
  s.last_row = row;
  s.row_text = std::to_string(row);
  s.xml += "<row r=\"";
  s.xml += s.row_text;
  // A height of 0 or less leaves the row at the default height.
  if (height > 0) {
    s.xml += "\" ht=\"";
    s.xml += xlsx_number_text(height);
    s.xml += "\" customHeight=\"1";
  }
  s.xml += "\">";
  s.row_open = true;
  s.next_col = 0;
}

void XlsxFormattedWriter::number(uint32_t col, double x, uint32_t format) {
  // NaN and infinity cannot be a cell's number, so they go out as the text xlsx_number_text makes
  // of them, with the same format.
  if (!std::isfinite(x)) return text(col, xlsx_number_text(x), format);
  State& s = *s_;
  s.cell_start(col, format);
  s.xml += "><v>";
  s.xml += xlsx_number_text(x);
  s.xml += "</v></c>";
}

void XlsxFormattedWriter::text(uint32_t col, std::string_view text, uint32_t format) {
  // An empty text still writes a blank cell, so its format shows.
  if (text.empty()) return blank(col, format);
  State& s = *s_;
  // The text is cut to the cell limit before anything is written, so a cell error leaves no
  // partial output.
  text = _cell_text(text);
  s.cell_start(col, format);
  // Leading or trailing spaces are kept only when marked.
  const bool keep_space = std::isspace(static_cast<unsigned char>(text.front())) ||
                          std::isspace(static_cast<unsigned char>(text.back()));
  s.xml +=
      keep_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
  append_xml_escaped(s.xml, text, XmlEscape::WorkbookText);
  s.xml += "</t></is></c>";
}

void XlsxFormattedWriter::blank(uint32_t col, uint32_t format) {
  s_->cell_start(col, format);
  // A self-closing cell has no value but keeps its reference and its style.
  s_->xml += "/>";
}

void XlsxFormattedWriter::merge(uint32_t first_row, uint32_t first_col, uint32_t last_row,
                                uint32_t last_col) {
  State& s = *s_;
  // Only an open sheet is required; the range is written as given, with 1-based row numbers and
  // 0-based column indexes.
  if (!s.open) throw std::logic_error("merge outside a sheet");
  s.merges += "<mergeCell ref=\"";
  s.merges += s.letters_of(first_col);
  s.merges += std::to_string(first_row);
  s.merges += ':';
  s.merges += s.letters_of(last_col);
  s.merges += std::to_string(last_row);
  s.merges += "\"/>";
  ++s.merge_count;
}

void XlsxFormattedWriter::commit() {
  // The workbook part lists every sheet from done, so it is written only after the last sheet has
  // been ended.
  s_->end();
  s_->write_workbook();
  s_->zip.commit();
}

}  // namespace vorn
