/*
 * Writes an .xlsx workbook as a stream into a zip: each sheet becomes one zip entry whose markup
 * collects in State::xml and goes out in pieces at row ends, while its hyperlinks and their
 * relationships collect apart and go out when the sheet ends. Calls must come in order:
 * begin_sheet, then row before any cell, then text, number or link for that row; begin_sheet
 * closes any sheet still open. commit closes the last sheet and then writes the workbook, its
 * relationships, the styles and the content types from the list of finished sheets. Sheet N,
 * counted from 1, is the entry sheetN.xml, has relationship rIdN and sheetId N, and its links go
 * in sheetN.xml.rels.
 */
#include "io/xlsx_stream_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "io/xlsx_package.hpp"
#include "io/xlsx_sheet_parser.hpp"
#include "io/xml_escape.hpp"
#include "io/zip_stream.hpp"

namespace vorn {
namespace {

// Fast deflate: a large sheet is mostly repeated markup, level 1 keeps most of the gain.
constexpr int DEFLATE_LEVEL = 1;
// The sheet buffer is written out only at a row end, once it holds at least this many bytes (256
// KiB), so it stays near this size plus one row.
constexpr size_t SHEET_FLUSH = size_t{256} << 10;

const char* const XML_HEAD = XLSX_XML_HEAD;
const char* const NS_MAIN = XLSX_NS_MAIN;
const char* const NS_REL = XLSX_NS_REL;
const char* const NS_PKG_REL = XLSX_NS_PKG_REL;
const char* const CT_SHEET =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The three cell formats, by XlsxStyle: plain, bold, and the built-in Hyperlink cell style.
const char* const STYLES =
    "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><u/><sz val=\"11\"/><color rgb=\"FF0000FF\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"0\" "
    "applyFill=\"0\" applyBorder=\"0\" applyAlignment=\"0\" applyProtection=\"0\">"
    "<alignment vertical=\"top\"/><protection locked=\"0\"/></xf></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"1\" "
    "applyAlignment=\"1\" applyProtection=\"1\"/></cellXfs>"
    "<cellStyles count=\"2\"><cellStyle name=\"Hyperlink\" xfId=\"1\" builtinId=\"8\"/>"
    "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\"/>";

// A link target as a URL: characters a URL cannot hold as is are percent-encoded.
std::string _url(std::string_view target) {
  std::string out;
  for (char ch : target) {
    if (std::string_view(" \"<>[]`^{}").find(ch) != std::string_view::npos) {
      char buf[4];
      // Each listed character becomes a percent sign and two hex digits; a space becomes "%20".
      // Four bytes hold those three characters and the NUL. Characters not listed, '%' and
      // non-ASCII bytes included, pass through as they are.
      std::snprintf(buf, sizeof buf, "%%%02x", unsigned(static_cast<unsigned char>(ch)));
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// The stored width of a column of `chars` characters: whole pixels of a 7-pixel digit with
// 5 pixels of padding, in 1/256 of a character.
double _stored_width(double chars) {
  const double digit = 7, padding = 5;
  // For 10 characters: pixels = floor(70 + 0.5) + 5 = 75, and 75 / 7 * 256 = 2742.86, floored to
  // 2742, gives 10.7109375. For 0.5: floor(6 + 0.5) = 6 pixels, which gives 219 / 256 =
  // 0.85546875.
  double pixels = chars < 1 ? std::floor(chars * (digit + padding) + 0.5)
                            : std::floor(chars * digit + 0.5) + padding;
  return std::floor(pixels / digit * 256.0) / 256.0;
}

}  // namespace

// Writer state. The fields from open on belong to the sheet being written; begin resets the row
// count and the links, and end closes any open row.
struct XlsxStreamWriter::State {
  explicit State(const std::string& path) : zip(path, DEFLATE_LEVEL) {}

  // A finished sheet, kept for write_workbook to name it and define its filter range.
  struct Done {
    std::string name;
    std::string filter;  // "$A$1:$H$153", "" without an autofilter
  };

  ZipStreamWriter zip;
  std::vector<Done> done;
  // The open sheet.
  bool open = false;
  XlsxSheetLayout layout;
  std::string xml;
  uint32_t rows = 0;
  bool row_open = false;
  std::string row_text;  // the current row number as text
  // Column letters by zero-based column, grown on demand by letters_of.
  std::vector<std::string> letters;
  std::string links;  // <hyperlink> elements
  std::string rels;   // their relationships
  size_t link_count = 0;
  std::string link_target, link_url;  // the last target and its URL form

  // Fills the cache up to col, so a first call with col 2 builds the entries 0, 1 and 2. A later,
  // larger col can reallocate the vector, which invalidates references already returned.
  const std::string& letters_of(uint32_t col) {
    while (letters.size() <= col) letters.push_back(column_letters(uint32_t(letters.size())));
    return letters[col];
  }

  // Leaves the start tag open so the caller can add the type and close it. The style digit is the
  // XlsxStyle value, used as an index into the cellXfs of STYLES; a plain cell omits it and gets
  // format 0.
  void cell_start(uint32_t col, XlsxStyle style) {
    if (!row_open) throw std::logic_error("cell written outside a row");
    xml += "<c r=\"";
    xml += letters_of(col);
    xml += row_text;
    xml += '"';
    if (style != XlsxStyle::Plain) {
      xml += " s=\"";
      xml += char('0' + int(style));
      xml += '"';
    }
  }

  // Empty text writes no cell at all. The text is stored inline in the cell, not in a shared
  // string table.
  void text(uint32_t col, std::string_view s, XlsxStyle style) {
    if (s.empty()) return;
    cell_start(col, style);
    // Leading or trailing spaces are kept only when marked.
    const bool keep_space = std::isspace(static_cast<unsigned char>(s.front())) ||
                            std::isspace(static_cast<unsigned char>(s.back()));
    xml +=
        keep_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    append_xml_escaped(xml, s, XmlEscape::WorkbookText);
    xml += "</t></is></c>";
  }

  void end_row() {
    if (!row_open) return;
    xml += "</row>";
    row_open = false;
    // The buffer is flushed only between rows.
    if (xml.size() >= SHEET_FLUSH) {
      zip.write(xml);
      xml.clear();
    }
  }

  void begin(XlsxSheetLayout l) {
    layout = std::move(l);
    open = true;
    rows = 0;
    links.clear();
    rels.clear();
    link_count = 0;
    // The sheet's number is fixed here, before end adds it to done. Only the first sheet is marked
    // as the selected tab.
    const size_t n = done.size() + 1;
    zip.begin_entry("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    xml = XML_HEAD;
    xml += "<worksheet xmlns=\"";
    xml += NS_MAIN;
    xml += "\" xmlns:r=\"";
    xml += NS_REL;
    xml += "\"><sheetViews><sheetView ";
    if (n == 1) xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\">";
    // With 2 frozen rows the pane has ySplit="2" and topLeftCell="A3".
    if (layout.frozen_rows > 0) {
      const std::string top = std::to_string(layout.frozen_rows + 1);
      xml += "<pane ySplit=\"" + std::to_string(layout.frozen_rows) + "\" topLeftCell=\"A" + top +
             "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
    }
    xml += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    // Each width becomes one col element for a single 1-based column.
    if (!layout.widths.empty()) {
      xml += "<cols>";
      for (size_t c = 0; c < layout.widths.size(); ++c) {
        const std::string i = std::to_string(c + 1);
        xml += "<col min=\"" + i + "\" max=\"" + i + "\" width=\"" +
               xlsx_number_text(_stored_width(layout.widths[c])) + "\" customWidth=\"1\"/>";
      }
      xml += "</cols>";
    }
    xml += "<sheetData>";
  }

  void end() {
    if (!open) return;
    end_row();
    open = false;
    xml += "</sheetData>";
    std::string filter;
    // The filter spans every column that has a width, down to the last row written, but never less
    // than row 1. With 8 widths and 153 rows it is "A1:H153", and the defined name gets
    // "$A$1:$H$153".
    if (layout.autofilter && !layout.widths.empty()) {
      const std::string last = letters_of(uint32_t(layout.widths.size() - 1));
      const std::string bottom = std::to_string(std::max<uint32_t>(rows, 1));
      xml += "<autoFilter ref=\"A1:" + last + bottom + "\"/>";
      filter = "$A$1:$" + last + "$" + bottom;
    }
    // The links and their relationships go out as they are, without copies of them.
    if (!links.empty()) {
      // The pending markup is written first, so the link elements follow it in order; xml then
      // starts again with the closing tag.
      xml += "<hyperlinks>";
      zip.write(xml);
      zip.write(links);
      xml = "</hyperlinks>";
    }
    xml +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>";
    zip.write(xml);
    zip.end_entry();
    xml.clear();
    links.clear();
    links.shrink_to_fit();
    if (!rels.empty()) {
      // A relationship part is written only for a sheet with links. done.size() + 1 still matches
      // the sheet's own number because push_back comes last.
      zip.begin_entry("xl/worksheets/_rels/sheet" + std::to_string(done.size() + 1) + ".xml.rels");
      zip.write(std::string(XML_HEAD) + "<Relationships xmlns=\"" + NS_PKG_REL + "\">");
      zip.write(rels);
      zip.write("</Relationships>");
      zip.end_entry();
      rels.clear();
      rels.shrink_to_fit();
    }
    done.push_back({layout.name, filter});
  }

  // Must run after the last sheet ends, since every part here is built from done.
  void write_workbook() {
    std::string wb = XML_HEAD;
    wb += "<workbook xmlns=\"";
    wb += NS_MAIN;
    wb += "\" xmlns:r=\"";
    wb += NS_REL;
    wb += "\"><bookViews><workbookView/></bookViews><sheets>";
    std::string names, rels, types;
    for (size_t i = 0; i < done.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      wb += "<sheet name=\"";
      append_xml_escaped(wb, done[i].name, XmlEscape::WorkbookText);
      wb += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      if (!done[i].filter.empty()) {
        // localSheetId counts from 0, while sheetId and rId count from 1.
        names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
                 "\" hidden=\"1\">";
        append_xml_escaped(names, xlsx_sheet_ref(done[i].name) + "!" + done[i].filter,
                           XmlEscape::WorkbookText);
        names += "</definedName>";
      }
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + NS_REL +
              "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
               CT_SHEET + "\"/>";
    }
    wb += "</sheets>";
    if (!names.empty()) wb += "<definedNames>" + names + "</definedNames>";
    wb += "</workbook>";
    zip.add_entry("xl/workbook.xml", wb);

    // The styles relationship takes the id after the last sheet's, so it never clashes with a
    // sheet's id.
    rels += "<Relationship Id=\"rId" + std::to_string(done.size() + 1) + "\" Type=\"" + NS_REL +
            "/styles\" Target=\"styles.xml\"/>";
    zip.add_entry("xl/_rels/workbook.xml.rels", std::string(XML_HEAD) + "<Relationships xmlns=\"" +
                                                    NS_PKG_REL + "\">" + rels + "</Relationships>");
    zip.add_entry("xl/styles.xml", std::string(XML_HEAD) + "<styleSheet xmlns=\"" + NS_MAIN +
                                       "\">" + STYLES + "</styleSheet>");
    zip.add_entry("_rels/.rels", std::string(XML_HEAD) + "<Relationships xmlns=\"" + NS_PKG_REL +
                                     "\"><Relationship Id=\"rId1\" Type=\"" + NS_REL +
                                     "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                     "</Relationships>");
    const std::string office = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    zip.add_entry(
        "[Content_Types].xml",
        std::string(XML_HEAD) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
            office + "sheet.main+xml\"/>" + types +
            "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + office +
            "styles+xml\"/></Types>");
  }
};

// The zip is created here; no entry is written until the first begin_sheet.
XlsxStreamWriter::XlsxStreamWriter(const std::string& final_path)
    : s_(std::make_unique<State>(final_path)) {}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::begin_sheet(XlsxSheetLayout layout) {
  // Closes the sheet still open, if any, and does nothing when none is.
  s_->end();
  s_->begin(std::move(layout));
}

// Closes the previous row and returns the new 1-based row number. The limit is checked before
// counting, so a sheet holds at most XLSX_MAX_ROWS rows.
uint32_t XlsxStreamWriter::row() {
  if (!s_->open) throw std::logic_error("row written outside a sheet");
  s_->end_row();
  if (s_->rows >= XLSX_MAX_ROWS)
    throw std::runtime_error("more than " + std::to_string(XLSX_MAX_ROWS) + " rows on the sheet " +
                             s_->layout.name);
  ++s_->rows;
  s_->row_text = std::to_string(s_->rows);
  s_->xml += "<row r=\"" + s_->row_text + "\">";
  s_->row_open = true;
  return s_->rows;
}

void XlsxStreamWriter::text(uint32_t col, std::string_view s, XlsxStyle style) {
  s_->text(col, s, style);
}

void XlsxStreamWriter::number(uint32_t col, double x) {
  // A non-finite number is written as a plain text cell holding its number text, not as a v value.
  if (!std::isfinite(x)) return s_->text(col, xlsx_number_text(x), XlsxStyle::Plain);
  s_->cell_start(col, XlsxStyle::Plain);
  s_->xml += "><v>";
  s_->xml += xlsx_number_text(x);
  s_->xml += "</v></c>";
}

void XlsxStreamWriter::link(uint32_t col, std::string_view shown, std::string_view target,
                            std::string_view location) {
  State& s = *s_;
  // Empty shown text writes nothing, not even a plain cell.
  if (shown.empty()) return;
  if (target != s.link_target) {  // most links of a sheet share their target
    s.link_target = target;
    s.link_url = _url(target);
  }
  // The link falls back to plain text when it has no target, when the sheet already holds
  // XLSX_MAX_LINKS_PER_SHEET links, or when the URL length plus one plus the location length
  // exceeds XLSX_MAX_URL_LENGTH.
  if (target.empty() || s.link_count >= XLSX_MAX_LINKS_PER_SHEET ||
      s.link_url.size() + 1 + location.size() > XLSX_MAX_URL_LENGTH)
    return s.text(col, shown, XlsxStyle::Plain);
  s.text(col, shown, XlsxStyle::Link);
  // Link ids run from rId1 within each sheet's own relationship part, so they never clash with the
  // workbook's ids.
  const std::string id = std::to_string(++s.link_count);
  s.links += "<hyperlink ref=\"";
  s.links += s.letters_of(col);
  s.links += s.row_text;
  s.links += "\" r:id=\"rId";
  s.links += id;
  s.links += '"';
  if (!location.empty()) {
    s.links += " location=\"";
    append_xml_escaped(s.links, location, XmlEscape::WorkbookText);
    s.links += '"';
  }
  s.links += "/>";
  s.rels += "<Relationship Id=\"rId";
  s.rels += id;
  s.rels += "\" Type=\"";
  s.rels += NS_REL;
  s.rels += "/hyperlink\" Target=\"";
  append_xml_escaped(s.rels, s.link_url, XmlEscape::WorkbookText);
  s.rels += "\" TargetMode=\"External\"/>";
}

// The order matters: the last sheet must be finished before the workbook parts list it, and the
// zip is committed only after every entry is written.
void XlsxStreamWriter::commit() {
  s_->end();
  s_->write_workbook();
  s_->zip.commit();
}

}  // namespace vorn
