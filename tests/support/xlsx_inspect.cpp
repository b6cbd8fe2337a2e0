/*
 * Opens a workbook package with libzip, parses each XML part with expat into a small Node tree,
 * and flattens what a viewer shows into WorkbookFacts. inspect_xlsx first reads the relationships
 * to find each sheet's part, then the shared strings and the style table, then walks every sheet's
 * columns, rows, cells and merges; each cell starts from a copy of its resolved style.
 * compare_workbooks turns two such results into text lines for sheet names, merges, row heights,
 * column widths and cells, comparing a cell missing on one side against that side's default cell.
 */
#include "xlsx_inspect.hpp"

#include <expat.h>
#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace vorn::testing {

namespace {

// One parsed element: namespace prefixes dropped from element and attribute names, its own
// character data in text, and children owned in document order.
struct Node {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;
  std::vector<std::unique_ptr<Node>> children;

  // The first child with that local name, or nullptr; later siblings of the same name are not
  // seen.
  const Node* child(const std::string& n) const {
    for (const auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  std::vector<const Node*> all(const std::string& n) const {
    std::vector<const Node*> out;
    for (const auto& c : children)
      if (c->name == n) out.push_back(c.get());
    return out;
  }
  std::string attr(const std::string& n, const std::string& fallback = "") const {
    auto it = attrs.find(n);
    return it == attrs.end() ? fallback : it->second;
  }
  // Concatenated text of every <t> below this node.
  std::string texts() const {
    // A <t> gives its own text without descending, so runs <r><t>ab</t></r><r><t>c</t></r> join
    // into "abc", while text held directly by other elements is left out.
    if (name == "t") return text;
    std::string out;
    for (const auto& c : children) out += c->texts();
    return out;
  }
};

// Keeps what follows the last colon, so "x:sheet" becomes "sheet" and "r:id" becomes "id"; a name
// without a colon is returned whole.
std::string _local(const char* name) {
  std::string s(name);
  auto colon = s.rfind(':');
  return colon == std::string::npos ? s : s.substr(colon + 1);
}

// root owns the whole tree; stack holds raw pointers to the open elements, innermost last, valid
// only while root lives.
struct Builder {
  std::unique_ptr<Node> root;
  std::vector<Node*> stack;
};

// expat passes attributes as a null-terminated array of name/value pairs. The first element
// becomes the root; each later one is appended to the innermost open element, then pushed so its
// own content lands inside it.
void _start(void* data, const char* name, const char** atts) {
  auto* b = static_cast<Builder*>(data);
  auto node = std::make_unique<Node>();
  node->name = _local(name);
  for (int i = 0; atts[i]; i += 2) node->attrs[_local(atts[i])] = atts[i + 1];
  Node* raw = node.get();
  if (b->stack.empty())
    b->root = std::move(node);
  else
    b->stack.back()->children.push_back(std::move(node));
  b->stack.push_back(raw);
}

// Closing an element makes its parent the target again for further text and children.
void _end(void* data, const char*) {
  static_cast<Builder*>(data)->stack.pop_back();
}

// Text outside every element is dropped; expat may split one run over several calls, so each piece
// is appended.
void _chars(void* data, const char* s, int len) {
  auto* b = static_cast<Builder*>(data);
  if (!b->stack.empty()) b->stack.back()->text.append(s, static_cast<size_t>(len));
}

// Parses the whole string as one final buffer; a parse error or a document without any element
// throws, so callers may dereference the result.
std::unique_ptr<Node> _parse(const std::string& xml) {
  Builder b;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, _start, _end);
  XML_SetCharacterDataHandler(p, _chars);
  bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  if (!ok || !b.root) throw std::runtime_error("malformed XML part");
  return std::move(b.root);
}

// Owns a read-only libzip archive handle for its lifetime; reads throw instead of returning
// partial data.
class Zip {
 public:
  explicit Zip(const std::string& path) {
    int err = 0;
    z_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z_) throw std::runtime_error("cannot open " + path);
  }
  ~Zip() { zip_close(z_); }
  bool has(const std::string& entry) const { return zip_name_locate(z_, entry.c_str(), 0) >= 0; }
  // Sizes the buffer from the entry's uncompressed size and requires zip_fread to fill it exactly;
  // a shorter read throws "short read".
  std::string read(const std::string& entry) const {
    zip_stat_t st;
    if (zip_stat(z_, entry.c_str(), 0, &st) != 0) throw std::runtime_error("no entry " + entry);
    zip_file_t* f = zip_fopen(z_, entry.c_str(), 0);
    if (!f) throw std::runtime_error("cannot read " + entry);
    std::string out(st.size, '\0');
    zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::runtime_error("short read");
    return out;
  }

 private:
  zip_t* z_ = nullptr;
};

// Gives the format code for a numFmtId with no custom definition; an id outside this table becomes
// "builtin N", so two workbooks using the same id still compare equal.
std::string _builtin_format(int id) {
  static const std::map<int, std::string> BUILTIN = {{0, "General"}, {1, "0"},         {2, "0.00"},
                                                     {3, "#,##0"},   {4, "#,##0.00"},  {9, "0%"},
                                                     {10, "0.00%"},  {14, "mm-dd-yy"}, {49, "@"}};
  auto it = BUILTIN.find(id);
  return it == BUILTIN.end() ? "builtin " + std::to_string(id) : it->second;
}

// Presence means true: a missing attribute defaults to "1", so <b/> is bold and <b val="0"/> is
// not; a null node is false.
bool _flag(const Node* n, const std::string& attr) {
  if (!n) return false;
  std::string v = n->attr(attr, "1");
  return v == "1" || v == "true";
}

// Tries precisions 1 to 17 and keeps the first that parses back to the same double: 0.1 stops at 1
// giving "#0.1", while 1/3 needs 16 digits. Seventeen significant digits always round-trip a
// double.
std::string _number_text(double d) {
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return std::string("#") + buf;
}

// Builds one CellFacts per <xf> in cellXfs, in order, so a cell's s index picks its entry
// directly. Fonts and fills are first read into lists in file order and looked up by fontId and
// fillId; an id past their end leaves those fields at their defaults.
std::vector<CellFacts> _styles(const Node& styles) {
  std::map<int, std::string> formats;
  if (const Node* nf = styles.child("numFmts"))
    for (const Node* f : nf->all("numFmt"))
      formats[std::stoi(f->attr("numFmtId"))] = f->attr("formatCode");
  struct Font {
    std::string name;
    double size = 0;
    bool bold = false, italic = false;
    std::string color;
  };
  std::vector<Font> fonts;
  if (const Node* fs = styles.child("fonts"))
    for (const Node* f : fs->all("font")) {
      Font font;
      if (const Node* n = f->child("name")) font.name = n->attr("val");
      if (const Node* s = f->child("sz")) font.size = std::stod(s->attr("val"));
      font.bold = _flag(f->child("b"), "val");
      font.italic = _flag(f->child("i"), "val");
      if (const Node* c = f->child("color")) {
        if (c->attrs.count("theme"))
          font.color = "theme:" + c->attr("theme");
        else if (c->attrs.count("rgb"))
          font.color = "rgb:" + c->attr("rgb").substr(c->attr("rgb").size() > 6 ? 2 : 0);
      }
      fonts.push_back(font);
    }
  struct Fill {
    std::string pattern, color, bg;
  };
  std::vector<Fill> fills;
  if (const Node* fs = styles.child("fills"))
    for (const Node* f : fs->all("fill")) {
      Fill fill{"none", "", ""};
      // Keeps the last six characters of rgb; a missing node or attribute gives "".
      auto rgb = [](const Node* c) {
        std::string v = c ? c->attr("rgb") : "";
        return v.size() > 6 ? v.substr(v.size() - 6) : v;
      };
      if (const Node* p = f->child("patternFill")) {
        fill.pattern = p->attr("patternType", "none");
        fill.color = rgb(p->child("fgColor"));
        fill.bg = rgb(p->child("bgColor"));
      }
      // A fill with no pattern compares as colourless, whatever colours it lists.
      if (fill.pattern == "none") fill = {"none", "", ""};
      fills.push_back(fill);
    }
  std::vector<CellFacts> out;
  if (const Node* xfs = styles.child("cellXfs"))
    for (const Node* xf : xfs->all("xf")) {
      CellFacts c;
      int num = std::stoi(xf->attr("numFmtId", "0"));
      // A custom numFmt with the same id wins over the built-in table.
      c.num_format = formats.count(num) ? formats[num] : _builtin_format(num);
      size_t font = std::stoul(xf->attr("fontId", "0"));
      if (font < fonts.size()) {
        c.font_name = fonts[font].name;
        c.font_size = fonts[font].size;
        c.bold = fonts[font].bold;
        c.italic = fonts[font].italic;
        c.font_color = fonts[font].color;
      }
      size_t fill = std::stoul(xf->attr("fillId", "0"));
      if (fill < fills.size()) {
        c.fill_pattern = fills[fill].pattern;
        c.fill_color = fills[fill].color;
        c.fill_bg = fills[fill].bg;
      }
      if (const Node* a = xf->child("alignment")) {
        c.h_align = a->attr("horizontal");
        c.v_align = a->attr("vertical");
        // The attribute must be present, since _flag alone would read a missing wrapText as true.
        c.wrap = a->attrs.count("wrapText") && _flag(a, "wrapText");
      }
      // Values equal to the defaults are cleared, so an explicit "general" or "bottom" compares
      // equal to no alignment at all.
      if (c.h_align == "general") c.h_align.clear();
      if (c.v_align == "bottom") c.v_align.clear();
      out.push_back(c);
    }
  // A stylesheet without cellXfs still yields one default entry, so styles[0] below always exists.
  if (out.empty()) out.emplace_back();
  return out;
}

// Splits "AB12" into (12, 28): letters are base-26 digits with A as 1, case-insensitive, so A
// gives 1, then 1*26+2 = 28; the digits that follow are the row.
std::pair<int, int> _ref(const std::string& ref) {
  int col = 0;
  size_t i = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])))
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
  return {std::stoi(ref.substr(i)), col};
}

}  // namespace

// Reverses the column reading: 28 gives 'A'+(27%26) = 'B', then c = 27/26 = 1 gives 'A', so row 12
// yields "AB12"; column 0 gives no letters.
std::string cell_name(int row, int col) {
  std::string letters;
  for (int c = col; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

std::string CellFacts::describe() const {
  char size[32];
  // %g drops trailing zeros, so a size of 11.0 prints as "11".
  std::snprintf(size, sizeof size, "%g", font_size);
  return "value='" + value + "' font=" + font_name + "/" + size + (bold ? "/b" : "") +
         (italic ? "/i" : "") + "/" + font_color + " fill=" + fill_pattern + "/" + fill_color +
         "/" + fill_bg + " align=" + h_align + "/" + v_align + (wrap ? "/wrap" : "") +
         " fmt=" + num_format;
}

std::string read_zip_entry(const std::string& path, const std::string& entry) {
  return Zip(path).read(entry);
}

WorkbookFacts inspect_xlsx(const std::string& path) {
  Zip zip(path);
  auto workbook = _parse(zip.read("xl/workbook.xml"));
  auto rels = _parse(zip.read("xl/_rels/workbook.xml.rels"));
  std::map<std::string, std::string> targets;
  // Relationship ids map to part paths; each sheet looks up its own below.
  for (const Node* r : rels->all("Relationship")) targets[r->attr("Id")] = r->attr("Target");
  std::vector<std::string> shared;
  if (zip.has("xl/sharedStrings.xml")) {
    auto sst = _parse(zip.read("xl/sharedStrings.xml"));
    // Shared strings keep file order, since cells of type s refer to them by index.
    for (const Node* si : sst->all("si")) shared.push_back(si->texts());
  }
  auto styles = _styles(*_parse(zip.read("xl/styles.xml")));

  WorkbookFacts facts;
  const Node* sheets = workbook->child("sheets");
  if (!sheets) throw std::runtime_error("workbook without sheets");
  for (const Node* s : sheets->all("sheet")) {
    SheetFacts sheet;
    sheet.name = s->attr("name");
    sheet.default_cell = styles[0];
    // The sheet's r:id attribute is stored as "id" once its prefix is stripped. A target starting
    // with '/' loses the slash; any other is taken from xl/, so "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml".
    std::string target = targets[s->attr("id")];
    if (!target.empty() && target[0] == '/')
      target = target.substr(1);
    else
      target = "xl/" + target;
    auto ws = _parse(zip.read(target));
    if (const Node* cols = ws->child("cols"))
      for (const Node* c : cols->all("col"))
        for (int i = std::stoi(c->attr("min")); i <= std::stoi(c->attr("max")); ++i)
          sheet.col_widths[i] = std::stod(c->attr("width"));
    if (const Node* data = ws->child("sheetData"))
      for (const Node* row : data->all("row")) {
        int r = std::stoi(row->attr("r"));
        if (row->attrs.count("ht")) sheet.row_heights[r] = std::stod(row->attr("ht"));
        for (const Node* c : row->all("c")) {
          auto pos = _ref(c->attr("r"));
          size_t style = std::stoul(c->attr("s", "0"));
          // A style index past the table falls back to style 0 instead of throwing.
          CellFacts cell = style < styles.size() ? styles[style] : styles[0];
          std::string type = c->attr("t", "n");
          const Node* v = c->child("v");
          if (type == "inlineStr") {
            if (const Node* is = c->child("is")) cell.value = is->texts();
          } else if (type == "s") {
            // shared.at throws std::out_of_range for an index past the shared strings.
            if (v) cell.value = shared.at(std::stoul(v->text));
          } else if (type == "str") {
            if (v) cell.value = v->text;
          } else if (type == "b") {
            if (v) cell.value = v->text == "1" ? "TRUE" : "FALSE";
          } else if (v && !v->text.empty()) {
            cell.value = _number_text(std::stod(v->text));
          }
          // A second cell with the same reference replaces the first.
          sheet.cells[pos] = cell;
        }
      }
    if (const Node* merges = ws->child("mergeCells"))
      for (const Node* m : merges->all("mergeCell")) sheet.merges.insert(m->attr("ref"));
    facts.sheets.push_back(std::move(sheet));
  }
  return facts;
}

std::vector<std::string> compare_workbooks(
    const WorkbookFacts& actual, const WorkbookFacts& expected,
    const std::function<bool(const std::string&, int, int)>& skip) {
  std::vector<std::string> diffs;
  std::vector<std::string> a_names, e_names;
  for (const auto& s : actual.sheets) a_names.push_back(s.name);
  for (const auto& s : expected.sheets) e_names.push_back(s.name);
  // Sheets are paired by position, so differing name lists end the comparison at once with a
  // single line.
  if (a_names != e_names) {
    std::string a, e;
    for (const auto& n : a_names) a += "[" + n + "]";
    for (const auto& n : e_names) e += "[" + n + "]";
    diffs.push_back("sheets: " + a + " expected " + e);
    return diffs;
  }
  for (size_t i = 0; i < actual.sheets.size(); ++i) {
    const SheetFacts& a = actual.sheets[i];
    const SheetFacts& e = expected.sheets[i];
    const std::string& n = a.name;
    for (const auto& m : e.merges)
      if (!a.merges.count(m)) diffs.push_back(n + ": merge " + m + " missing");
    for (const auto& m : a.merges)
      if (!e.merges.count(m)) diffs.push_back(n + ": merge " + m + " unexpected");
    std::set<int> rows;
    for (const auto& [r, h] : a.row_heights) rows.insert(r);
    for (const auto& [r, h] : e.row_heights) rows.insert(r);
    for (int r : rows) {
      // A height present on one side only is compared against -1, which the message then shows;
      // heights must match exactly, while widths below allow 1e-9.
      double ha = a.row_heights.count(r) ? a.row_heights.at(r) : -1;
      double he = e.row_heights.count(r) ? e.row_heights.at(r) : -1;
      if (ha != he)
        diffs.push_back(n + ": row " + std::to_string(r) + " height " + std::to_string(ha) +
                        " expected " + std::to_string(he));
    }
    std::set<int> cols;
    for (const auto& [c, w] : a.col_widths) cols.insert(c);
    for (const auto& [c, w] : e.col_widths) cols.insert(c);
    for (int c : cols) {
      double wa = a.col_widths.count(c) ? a.col_widths.at(c) : -1;
      double we = e.col_widths.count(c) ? e.col_widths.at(c) : -1;
      if (std::fabs(wa - we) > 1e-9)
        diffs.push_back(n + ": column " + std::to_string(c) + " width " + std::to_string(wa) +
                        " expected " + std::to_string(we));
    }
    // Positions are the union of both sides, so a cell present on one side with the default look
    // adds no line, while one with another value or style does.
    std::set<std::pair<int, int>> cells;
    for (const auto& [p, c] : a.cells) cells.insert(p);
    for (const auto& [p, c] : e.cells) cells.insert(p);
    for (const auto& p : cells) {
      // skip may be empty; an empty one compares every cell.
      if (skip && skip(n, p.first, p.second)) continue;
      const CellFacts& ca = a.cells.count(p) ? a.cells.at(p) : a.default_cell;
      const CellFacts& ce = e.cells.count(p) ? e.cells.at(p) : e.default_cell;
      if (!(ca == ce))
        diffs.push_back(n + "!" + cell_name(p.first, p.second) + ": " + ca.describe() +
                        " expected " + ce.describe());
    }
  }
  return diffs;
}

}  // namespace vorn::testing
