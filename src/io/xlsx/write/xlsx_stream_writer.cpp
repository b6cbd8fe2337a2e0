/*
 * Implements XlsxStreamWriter: sheets are written row by row in a fixed styles part of three cell
 * formats, and the writer numbers rows itself from 1. The State owns the zip, the open sheet's
 * part and layout, and buffers hyperlink elements and their relationships while the sheet's rows
 * come. When a sheet ends, the links go after its data, the relationships into their own
 * sheet{n}.xml.rels entry, and the sheet's print area, print titles and filter names go to the
 * workbook list. finish writes the workbook parts once; commit finishes and then renames the file
 * into place.
 */
#include "io/xlsx/write/xlsx_stream_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "io/xlsx/vocabulary.hpp"
#include "io/xlsx/write/xlsx_book_parts.hpp"
#include "io/xlsx/write/xlsx_package.hpp"
#include "io/xlsx/write/xlsx_sheet_xml.hpp"
#include "io/xml/xml_escape.hpp"
#include "io/zip/zip_stream.hpp"

namespace vorn {
namespace {

// Fast deflate: a large sheet is mostly repeated markup, level 1 keeps most of the gain.
constexpr int DEFLATE_LEVEL = 1;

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
  // Each listed character becomes '%' and two lower-case hex digits, a space becoming "%20"; every
  // other byte, non-ASCII included, is kept as is.
  std::string out;
  for (char ch : target) {
    if (std::string_view(" \"<>[]`^{}").find(ch) != std::string_view::npos) {
      char buf[4];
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
  // Example: 10 characters give floor(70.5) + 5 = 75 pixels, and floor(75 / 7 * 256) / 256 =
  // 10.7109375. Half a character gives floor(6.5) = 6 pixels, stored as 0.85546875.
  const double digit = 7, padding = 5;
  double pixels = chars < 1 ? std::floor(chars * (digit + padding) + 0.5)
                            : std::floor(chars * digit + 0.5) + padding;
  return std::floor(pixels / digit * 256.0) / 256.0;
}

}  // namespace

struct XlsxStreamWriter::State {
  explicit State(const std::string& path) : zip(path, DEFLATE_LEVEL), part(zip) {}

  ZipStreamWriter zip;
  // Lets a second finish(), such as the one inside commit(), return at once.
  bool finished = false;  // every part written and flushed, not yet renamed
  XlsxSheetXml part;      // the open sheet's XML
  std::vector<XlsxBookSheet> done;
  // The open sheet.
  bool open = false;
  XlsxSheetLayout layout;
  XlsxPrintSetup print;
  uint32_t rows = 0;
  std::string links;  // <hyperlink> elements
  std::string rels;   // their relationships
  size_t link_count = 0;
  // Cached so that a run of links to one target builds its URL once.
  std::string link_target, link_url;  // the last target and its URL form

  void text(uint32_t col, std::string_view s, XlsxStyle style) {
    // An empty text writes no cell at all. The style's value is used as the cell format number,
    // the index of its <xf> in STYLES.
    if (!s.empty()) part.text(col, s, uint32_t(style));
  }

  // Every per-sheet buffer and counter is reset, since link ids and row numbers count from 1 on
  // each sheet.
  void begin(XlsxSheetLayout l, XlsxPrintSetup p) {
    layout = std::move(l);
    print = std::move(p);
    open = true;
    rows = 0;
    links.clear();
    rels.clear();
    link_count = 0;
    part.begin(done.size() + 1);
    std::string& xml = part.xml();
    part.sheet_properties(print);
    part.sheet_view_start();
    // The view's start tag is closed with '>' here because a frozen pane may follow inside it.
    xml += '>';
    if (layout.frozen_rows > 0) {
      const std::string top = std::to_string(layout.frozen_rows + 1);
      // Example: frozen_rows 1 gives ySplit="1" and topLeftCell="A2", so row 1 stays in view.
      xml += "<pane ySplit=\"" + std::to_string(layout.frozen_rows) + "\" topLeftCell=\"A" + top +
             "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
    }
    xml += "</sheetView>";
    std::vector<XlsxColumnWidth> widths;
    // Column c gets one width entry spanning just itself.
    for (size_t c = 0; c < layout.widths.size(); ++c)
      widths.push_back({uint32_t(c), uint32_t(c), _stored_width(layout.widths[c])});
    part.sheet_data_start(widths);
  }

  void end() {
    if (!open) return;
    open = false;
    part.end_sheet_data();
    std::string& xml = part.xml();
    std::string filter;
    // The filter spans columns A to the last width's column and rows 1 to the last row, at least
    // 1. With three columns and no rows, it is A1:C1, and the filter name is $A$1:$C$1.
    if (layout.autofilter && !layout.widths.empty()) {
      const std::string last = part.letters_of(uint32_t(layout.widths.size() - 1));
      const std::string bottom = std::to_string(std::max<uint32_t>(rows, 1));
      xml += "<autoFilter ref=\"A1:" + last + bottom + "\"/>";
      filter = "$A$1:$" + last + "$" + bottom;
    }
    // The links and their relationships go out as they are, without copies of them.
    if (!links.empty()) {
      // write_through sends the buffered head first, then the links; the closing tag goes into the
      // fresh buffer after them. This keeps autoFilter, hyperlinks and margins in the order the
      // part takes them.
      xml += "<hyperlinks>";
      part.write_through(links);
      xml += "</hyperlinks>";
    }
    part.page_margins(print);
    part.end();
    links.clear();
    links.shrink_to_fit();
    if (!rels.empty()) {
      // Named after the sheet part it belongs to, sheet{n}.xml, as package relationship entries
      // are.
      zip.begin_entry("xl/worksheets/_rels/sheet" + std::to_string(done.size() + 1) + ".xml.rels");
      zip.write(std::string(XLSX_XML_HEAD) + "<Relationships xmlns=\"" + XLSX_NS_PKG_REL + "\">");
      zip.write(rels);
      zip.write("</Relationships>");
      zip.end_entry();
      rels.clear();
      rels.shrink_to_fit();
    }
    // The sheet's defined names, in the order of their names, as spreadsheet programs keep them.
    XlsxBookSheet book_sheet{layout.name, ""};
    // Like the filter, the print area reaches at least row 1.
    const std::string bottom = std::to_string(std::max<uint32_t>(rows, 1));
    if (print.columns_only && !layout.widths.empty())
      book_sheet.defined_name +=
          xlsx_defined_name("_xlnm.Print_Area", done.size(),
                            xlsx_sheet_ref(layout.name) + "!$A$1:$" +
                                part.letters_of(uint32_t(layout.widths.size() - 1)) + "$" + bottom,
                            false);
    const std::string titles = xlsx_print_titles(layout.name, print);
    if (!titles.empty())
      book_sheet.defined_name +=
          xlsx_defined_name("_xlnm.Print_Titles", done.size(), titles, false);
    if (!filter.empty())
      book_sheet.defined_name += xlsx_defined_name(
          "_xlnm._FilterDatabase", done.size(), xlsx_sheet_ref(layout.name) + "!" + filter, true);
    done.push_back(std::move(book_sheet));
  }

  void write_workbook() {
    // The false flag writes no application properties part.
    write_xlsx_book_parts(zip, done,
                          std::string(XLSX_XML_HEAD) + "<styleSheet xmlns=\"" + XLSX_NS_MAIN +
                              "\">" + STYLES + "</styleSheet>",
                          false);
  }
};

XlsxStreamWriter::XlsxStreamWriter(const std::string& final_path)
    : s_(std::make_unique<State>(final_path)) {}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::begin_sheet(XlsxSheetLayout layout, XlsxPrintSetup print) {
  s_->end();
  s_->begin(std::move(layout), std::move(print));
}

uint32_t XlsxStreamWriter::row() {
  if (!s_->open) throw std::logic_error("row written outside a sheet");
  // The open row is closed before the limit check, so the part stays well formed even when the
  // check throws.
  s_->part.end_row();
  if (s_->rows >= XLSX_MAX_ROWS)
    throw std::runtime_error("more than " + std::to_string(XLSX_MAX_ROWS) + " rows on the sheet " +
                             s_->layout.name);
  ++s_->rows;
  s_->part.begin_row(s_->rows);
  // The returned number is the row the following cells and links go into.
  return s_->rows;
}

void XlsxStreamWriter::text(uint32_t col, std::string_view s, XlsxStyle style) {
  s_->text(col, s, style);
}

void XlsxStreamWriter::number(uint32_t col, double x) {
  // Numbers always take format 0, the plain look.
  s_->part.number(col, x, 0);
}

void XlsxStreamWriter::link(uint32_t col, std::string_view shown, std::string_view target,
                            std::string_view location) {
  State& s = *s_;
  // An empty shown text writes neither a cell nor a link.
  if (shown.empty()) return;
  if (target != s.link_target) {  // most links of a sheet share their target
    s.link_target = target;
    s.link_url = _url(target);
  }
  // Falls back to a plain text cell when the target is empty, when the sheet's link count is
  // reached, or when the URL, one more character and the location together pass
  // XLSX_MAX_URL_LENGTH.
  if (target.empty() || s.link_count >= XLSX_MAX_LINKS_PER_SHEET ||
      s.link_url.size() + 1 + location.size() > XLSX_MAX_URL_LENGTH)
    return s.text(col, shown, XlsxStyle::Plain);
  s.text(col, shown, XlsxStyle::Link);
  // One id from 1 per sheet ties each <hyperlink> to its relationship.
  const std::string id = std::to_string(++s.link_count);
  s.links += "<hyperlink ref=\"";
  s.links += s.part.letters_of(col);
  // The open row's number; the cell was written into it just above.
  s.links += s.part.row_text();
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
  s.rels += XLSX_NS_REL;
  s.rels += "/hyperlink\" Target=\"";
  // The URL is XML-escaped as well, since it is written into an attribute.
  append_xml_escaped(s.rels, s.link_url, XmlEscape::WorkbookText);
  s.rels += "\" TargetMode=\"External\"/>";
}

void XlsxStreamWriter::finish() {
  // Only the first call writes; commit calls finish again harmlessly.
  if (s_->finished) return;
  s_->end();
  s_->write_workbook();
  s_->zip.finish();
  s_->finished = true;
}

void XlsxStreamWriter::commit() {
  finish();
  s_->zip.commit();
}

}  // namespace vorn
