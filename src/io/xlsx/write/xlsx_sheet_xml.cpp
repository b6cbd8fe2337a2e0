/*
 * Accumulates one worksheet part in xml_ and hands it to the open zip entry in chunks: at a row's
 * end once the buffer reaches SHEET_FLUSH (256 KiB), in write_through, and in end. Callers keep
 * the element order the worksheet part needs: begin, sheet_properties, their own head elements,
 * sheet_view_start and the view's close, sheet_data_start, rows and cells, end_sheet_data, their
 * own tail elements, page_margins, and end. Row numbers and column letters are kept as text, so
 * each cell reuses them.
 */
#include "io/xlsx/write/xlsx_sheet_xml.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/vocabulary.hpp"
#include "io/xlsx/write/xlsx_package.hpp"
#include "io/xml/xml_escape.hpp"

namespace vorn {
namespace {

// Bytes of a sheet's text gathered before they go to the zip entry.
constexpr size_t SHEET_FLUSH = size_t{256} << 10;

}  // namespace

// number_ is kept so that only sheet 1 is marked as the selected tab.
void XlsxSheetXml::begin(size_t number) {
  number_ = number;
  row_open_ = false;
  zip_.begin_entry("xl/worksheets/sheet" + std::to_string(number) + ".xml");
  xml_ = XLSX_XML_HEAD;
  xml_ += "<worksheet xmlns=\"";
  xml_ += XLSX_NS_MAIN;
  xml_ += "\" xmlns:r=\"";
  xml_ += XLSX_NS_REL;
  xml_ += "\">";
}

void XlsxSheetXml::sheet_view_start() {
  xml_ += "<sheetViews><sheetView ";
  if (number_ == 1) xml_ += "tabSelected=\"1\" ";
  xml_ += "workbookViewId=\"0\"";
}

void XlsxSheetXml::sheet_data_start(const std::vector<XlsxColumnWidth>& widths) {
  xml_ += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!widths.empty()) {
    xml_ += "<cols>";
    for (const XlsxColumnWidth& w : widths)
      xml_ += "<col min=\"" + std::to_string(w.first + 1) + "\" max=\"" +
              std::to_string(w.last + 1) + "\" width=\"" + xlsx_number_text(w.width) +
              "\" customWidth=\"1\"/>";
    xml_ += "</cols>";
  }
  xml_ += "<sheetData>";
}

void XlsxSheetXml::begin_row(uint32_t row, double height) {
  // Closing the previous row here spares callers an explicit end_row between rows.
  end_row();
  row_text_ = std::to_string(row);
  xml_ += "<row r=\"";
  xml_ += row_text_;
  if (height > 0) {
    xml_ += "\" ht=\"";
    xml_ += xlsx_number_text(height);
    // The closing quote of customHeight, or of r when there is no height, is the one written next.
    xml_ += "\" customHeight=\"1";
  }
  xml_ += "\">";
  row_open_ = true;
}

void XlsxSheetXml::end_row() {
  if (!row_open_) return;
  xml_ += "</row>";
  row_open_ = false;
  // Flushes happen only at row boundaries, so the entry never holds half a row. The buffer can go
  // past SHEET_FLUSH by one row.
  if (xml_.size() >= SHEET_FLUSH) {
    zip_.write(xml_);
    xml_.clear();
  }
}

void XlsxSheetXml::grow_letters() {
  // Letters are added one column at a time, so letters_[c] is always column_letters(c).
  letters_.push_back(column_letters(uint32_t(letters_.size())));
}

void XlsxSheetXml::cell_start(uint32_t col, uint32_t format) {
  if (!row_open_) throw std::logic_error("cell written outside a row");
  xml_ += "<c r=\"";
  xml_ += letters_of(col);
  xml_ += row_text_;
  xml_ += '"';
  if (format != 0) {
    xml_ += " s=\"";
    // Single digits skip std::to_string but give the same text.
    if (format < 10)
      xml_ += char('0' + format);
    else
      xml_ += std::to_string(format);
    xml_ += '"';
  }
}

namespace {

// `text` cut to the characters a cell holds (UTF-8: continuation bytes start no character).
std::string_view _cell_text(std::string_view text) {
  // A text of at most that many bytes cannot hold more characters, so it is kept without counting.
  if (text.size() <= XLSX_MAX_CELL_CHARS) return text;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts just before the byte that starts character 32768, so no multi-byte character is split.
    if (++chars > XLSX_MAX_CELL_CHARS) return text.substr(0, i);
  }
  return text;
}

}  // namespace

void XlsxSheetXml::text(uint32_t col, std::string_view whole, uint32_t format) {
  const std::string_view s = _cell_text(whole);
  cell_start(col, format);
  // Leading or trailing spaces are kept only when marked.
  const bool keep_space = std::isspace(static_cast<unsigned char>(s.front())) ||
                          std::isspace(static_cast<unsigned char>(s.back()));
  xml_ +=
      keep_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
  append_xml_escaped(xml_, s, XmlEscape::WorkbookText);
  xml_ += "</t></is></c>";
}

void XlsxSheetXml::number(uint32_t col, double x, uint32_t format) {
  // NaN or infinity becomes a text cell holding std::to_chars' spelling, such as "inf".
  if (!std::isfinite(x)) return text(col, xlsx_number_text(x), format);
  cell_start(col, format);
  xml_ += "><v>";
  xml_ += xlsx_number_text(x);
  xml_ += "</v></c>";
}

void XlsxSheetXml::blank(uint32_t col, uint32_t format) {
  cell_start(col, format);
  // A blank cell carries only its reference and format.
  xml_ += "/>";
}

void XlsxSheetXml::end_sheet_data() {
  end_row();
  xml_ += "</sheetData>";
}

void XlsxSheetXml::sheet_properties(const XlsxPrintSetup& print) {
  // Written only for fit_to_width; with no flags the part has no <sheetPr>.
  if (print.fit_to_width) xml_ += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
}

void XlsxSheetXml::page_margins(const XlsxPrintSetup& print) {
  xml_ +=
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/>";
  // <pageSetup> is written only when a flag needs it; the margins are always written.
  if (print.landscape || print.fit_to_width) {
    xml_ += "<pageSetup";
    if (print.landscape) xml_ += " orientation=\"landscape\"";
    if (print.fit_to_width) xml_ += " fitToHeight=\"0\"";  // one page wide is the default
    xml_ += "/>";
  }
}

// Example: sheet "Data" with title_columns {0,0} and title_rows {1,2} gives
// "Data!$A:$A,Data!$1:$2".
std::string xlsx_print_titles(const std::string& sheet_name, const XlsxPrintSetup& print) {
  const std::string ref = xlsx_sheet_ref(sheet_name) + "!";
  std::string formula;
  if (print.title_columns)
    formula = ref + "$" + column_letters(print.title_columns->first) + ":$" +
              column_letters(print.title_columns->last);
  if (print.title_rows) {
    if (!formula.empty()) formula += ',';
    formula += ref + "$" + std::to_string(print.title_rows->first) + ":$" +
               std::to_string(print.title_rows->last);
  }
  return formula;
}

// The buffer goes first so that `data` lands after the text already gathered.
void XlsxSheetXml::write_through(std::string_view data) {
  zip_.write(xml_);
  xml_.clear();
  zip_.write(data);
}

// The buffer is cleared so the next sheet's begin starts empty.
void XlsxSheetXml::end() {
  xml_ += "</worksheet>";
  zip_.write(xml_);
  zip_.end_entry();
  xml_.clear();
}

}  // namespace vorn
