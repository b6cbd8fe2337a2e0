/*
 * Rewrites a worksheet in one streaming pass, keeping next_ as a cursor into the marked cells,
 * which are sorted by row and column. As each row or cell arrives, the marks lying before it are
 * written out first as new rows or cells. An existing marked cell gets a highlight clone of its
 * style, and styles left over from an earlier highlight are restored through AnnotationStyles.
 * row_ and col_ track the last position seen, so rows or cells out of order fail instead of
 * misplacing marks. The legacyDrawing reference goes before the first element the format puts
 * after it, or at the end of the root.
 */
#include "io/xlsx/annotate/xlsx_annotate_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/vocabulary.hpp"
#include "io/xml/xlsx_xml.hpp"

namespace vorn {
namespace {

// Elements of a worksheet that come after <legacyDrawing>, in the order the format gives them.
constexpr std::string_view AFTER_LEGACY_DRAWING[] = {
    "legacyDrawingHF", "drawingHF",       "picture",    "oleObjects",
    "controls",        "webPublishItems", "tableParts", "extLst"};

// Only a whole decimal string counts: "12" parses, "12a", "" and "-1" do not.
bool _parse_u32(std::string_view s, uint32_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// A null attribute is false; only "1" and "true" are true.
bool _is_true(const char* v) {
  return v && (std::string_view(v) == "1" || std::string_view(v) == "true");
}

}  // namespace

SheetAnnotator::SheetAnnotator(const std::vector<MarkedCell>& cells, AnnotationStyles& styles,
                               std::string drawing_id)
    : cells_(cells), styles_(styles), drawing_id_(std::move(drawing_id)) {}

std::string SheetAnnotator::_legacy_drawing() const {
  return "<" + root_prefix_ + "legacyDrawing xmlns:r=\"" + XLSX_NS_REL + "\" r:id=\"" +
         drawing_id_ + "\"/>";
}

uint32_t SheetAnnotator::_styled(SpliceCursor& xml, uint32_t base, MarkSeverity severity) {
  uint32_t index = 0;
  // If the base index is beyond the records AnnotationStyles knows, the pass fails; 0 is returned
  // then.
  if (!styles_.index_for(base, severity, index)) xml.fail("a cell refers to a missing cell style");
  return index;
}

// The base style is the row's style when the row sets one for its cells. Otherwise it is the last
// <col> range covering the column (later ranges win), or 0. With cols 1–5 styled 3, a mark in
// column index 2 gets base 3.
std::string SheetAnnotator::_new_cell(SpliceCursor& xml, const MarkedCell& cell, long row_style) {
  uint32_t base = 0;
  if (row_style >= 0) {
    base = static_cast<uint32_t>(row_style);
  } else {
    for (const ColumnStyle& c : column_styles_)
      if (cell.col >= c.first && cell.col <= c.last) base = c.style;
  }
  return "<" + data_prefix_ + "c r=\"" + cell_ref(cell.col, cell.row + 1) + "\" s=\"" +
         std::to_string(_styled(xml, base, cell.severity)) + "\"/>";
}

// Advances next_ over the current row's marks left of `col`, so each mark is written at most once
// however often this is called.
std::string SheetAnnotator::_cells_before(SpliceCursor& xml, uint32_t col, long row_style) {
  std::string out;
  while (next_ < cells_.size() && cells_[next_].row == static_cast<uint32_t>(row_) &&
         cells_[next_].col < col)
    out += _new_cell(xml, cells_[next_++], row_style);
  return out;
}

// Each new row carries no style, so its cells take their base from the column styles (row_style
// -1).
std::string SheetAnnotator::_rows_before(SpliceCursor& xml, uint32_t row) {
  std::string out;
  while (next_ < cells_.size() && cells_[next_].row < row) {
    uint32_t r = cells_[next_].row;
    out += "<" + data_prefix_ + "row r=\"" + std::to_string(r + 1) + "\">";
    while (next_ < cells_.size() && cells_[next_].row == r)
      out += _new_cell(xml, cells_[next_++], -1);
    out += "</" + data_prefix_ + "row>";
  }
  return out;
}

// Widens the dimension to cover every mark; a ref it cannot parse is left alone. With "A1:C3" and
// a mark at 0-based row 4, column 5, bottom becomes 4 and right 5, giving "A1:F5".
void SheetAnnotator::_on_dimension(SpliceCursor& xml, const char* qname, const char** attrs) {
  const char* ref = find_attr(attrs, "ref");
  if (!ref || cells_.empty()) return;
  std::string_view text = ref;
  size_t colon = text.find(':');
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!parse_cell_ref(text.substr(0, colon), r1, c1)) return;
  if (colon == std::string_view::npos) {
    r2 = r1, c2 = c1;
  } else if (!parse_cell_ref(text.substr(colon + 1), r2, c2)) {
    return;
  }
  uint32_t top = r1, left = c1, bottom = r2, right = c2;
  for (const MarkedCell& cell : cells_) {
    top = std::min(top, cell.row), bottom = std::max(bottom, cell.row);
    left = std::min(left, cell.col), right = std::max(right, cell.col);
  }
  // Already covering all marks: the tag stays untouched.
  if (top == r1 && left == c1 && bottom == r2 && right == c2) return;
  std::string wider = cell_ref(left, top + 1) + ":" + cell_ref(right, bottom + 1);
  xml.replace_tag(rebuilt_start_tag(qname, attrs, {{"ref", wider}}, xml.empty_element()));
}

void SheetAnnotator::_on_row(SpliceCursor& xml, const char* qname, const char** attrs) {
  // A row without r follows the previous one.
  long row = row_ + 1;
  if (const char* r = find_attr(attrs, "r")) {
    uint32_t n = 0;
    if (!_parse_u32(r, n) || n < 1 || n > MAX_SHEET_ROWS)
      return xml.fail("a row number is invalid");
    row = static_cast<long>(n) - 1;
  }
  // Rows must strictly ascend, because next_ only moves forward and a row out of order could not
  // receive its marks.
  if (row <= row_) return xml.fail("its rows are out of order");
  if (row >= static_cast<long>(MAX_SHEET_ROWS)) return xml.fail("it has too many rows");
  // Marks in rows before this one become whole new rows placed ahead of this row's tag.
  std::string before = _rows_before(xml, static_cast<uint32_t>(row));
  if (!before.empty()) xml.insert_before(before);
  row_ = row;
  col_ = -1;
  row_style_ = -1;
  uint32_t style = 0;
  const char* s = find_attr(attrs, "s");
  bool styled = s && _parse_u32(s, style);
  AttrChanges changes;
  // A highlight style on the row itself is put back; with customFormat the restored style is also
  // the base for new cells in this row.
  std::string restored = std::to_string(styles_.restored(style));
  if (styled && styles_.restored(style) != style) changes.emplace_back("s", restored);
  if (styled && _is_true(find_attr(attrs, "customFormat")))
    row_style_ = static_cast<long>(styles_.restored(style));

  bool marked = next_ < cells_.size() && cells_[next_].row == static_cast<uint32_t>(row);
  // row_marked_ feeds wants(4), so the row's cells are reported only when there are marks to place
  // (or highlights to restore).
  row_marked_ = marked && !xml.empty_element();
  if (!marked) {
    in_row_ = !xml.empty_element();
    if (!changes.empty())
      xml.replace_tag(rebuilt_start_tag(qname, attrs, changes, xml.empty_element()));
    return;
  }
  // The row's span of columns, a hint for readers, widened over the marked cells.
  std::string spans;
  // spans holds 1-based first:last columns. With "2:4" and a mark at 0-based column 6 it becomes
  // "2:7". A value it cannot parse is left as it is.
  if (const char* sp = find_attr(attrs, "spans")) {
    std::string_view text = sp;
    size_t colon = text.find(':'), last_colon = text.rfind(':');
    uint32_t first = 0, last = 0;
    if (colon != std::string_view::npos && _parse_u32(text.substr(0, colon), first) &&
        _parse_u32(text.substr(last_colon + 1), last)) {
      for (size_t i = next_; i < cells_.size() && cells_[i].row == static_cast<uint32_t>(row); ++i)
        first = std::min(first, cells_[i].col + 1), last = std::max(last, cells_[i].col + 1);
      spans = std::to_string(first) + ":" + std::to_string(last);
      changes.emplace_back("spans", spans);
    }
  }
  // A self-closed row with marks is reopened, filled with all of its new cells and closed again.
  if (xml.empty_element()) {
    std::string whole = rebuilt_start_tag(qname, attrs, changes, false);
    whole += _cells_before(xml, UINT32_MAX, row_style_);
    whole += "</" + std::string(qname) + ">";
    xml.replace_tag(whole);
    in_row_ = false;
    return;
  }
  if (!changes.empty()) xml.replace_tag(rebuilt_start_tag(qname, attrs, changes, false));
  in_row_ = true;
}

void SheetAnnotator::_on_cell(SpliceCursor& xml, const char* qname, const char** attrs) {
  // A cell without r follows the previous cell of the row.
  long col = col_ + 1;
  if (const char* r = find_attr(attrs, "r")) {
    uint32_t rr = 0, cc = 0;
    if (!parse_cell_ref(r, rr, cc)) return xml.fail("a cell reference is invalid");
    if (static_cast<long>(rr) != row_) return xml.fail("a cell lies outside its row");
    col = static_cast<long>(cc);
  }
  if (col <= col_) return xml.fail("the cells of a row are out of order");
  if (col >= static_cast<long>(MAX_SHEET_COLS)) return xml.fail("a row has too many cells");
  col_ = col;
  std::string before = _cells_before(xml, static_cast<uint32_t>(col), row_style_);
  if (!before.empty()) xml.insert_before(before);
  const char* s = find_attr(attrs, "s");
  uint32_t style = 0;
  // An unparsable style is kept as it is and fails only when the cell has to be marked.
  bool valid = !s || _parse_u32(s, style);
  uint32_t base = valid ? styles_.restored(style) : style;
  std::string index;
  if (next_ < cells_.size() && cells_[next_].row == static_cast<uint32_t>(row_) &&
      cells_[next_].col == static_cast<uint32_t>(col)) {
    if (!valid) return xml.fail("a cell's style is invalid");
    index = std::to_string(_styled(xml, base, cells_[next_].severity));
    ++next_;
  } else if (valid && base != style) {
    index = std::to_string(base);
  } else {
    return;
  }
  xml.replace_tag(rebuilt_start_tag(qname, attrs, {{"s", index}}, xml.empty_element()));
}

void SheetAnnotator::on_start(SpliceCursor& xml, const char* qname, const char** attrs) {
  std::string_view name = local_name(qname);
  int depth = xml.depth();
  if (depth == 1) {
    if (name != "worksheet") return xml.fail("the root is not <worksheet>");
    root_prefix_ = name_prefix(qname);
    return;
  }
  if (depth == 2) {
    if (name == "dimension") return _on_dimension(xml, qname, attrs);
    if (name == "sheetData") {
      if (saw_data_) return xml.fail("it has two blocks of cells");
      saw_data_ = true;
      data_prefix_ = name_prefix(qname);
      // An empty <sheetData/> gets every mark as new rows inside it.
      if (xml.empty_element()) {
        std::string rows = _rows_before(xml, UINT32_MAX);
        xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + rows + "</" +
                        std::string(qname) + ">");
      } else {
        in_data_ = true;
      }
      return;
    }
    if (name == "legacyDrawing") {
      const char* id = find_attr(attrs, "id");
      // Without a drawing to place, an existing legacyDrawing is left alone.
      if (drawing_id_.empty()) return;
      if (!id || drawing_id_ != id)
        return xml.fail("its notes drawing is not the one it relates to");
      drawing_placed_ = true;
      return;
    }
    // The first element that must follow legacyDrawing gets the reference inserted before it,
    // keeping the schema's order.
    if (!drawing_placed_ && !drawing_id_.empty() &&
        std::find(std::begin(AFTER_LEGACY_DRAWING), std::end(AFTER_LEGACY_DRAWING), name) !=
            std::end(AFTER_LEGACY_DRAWING)) {
      xml.insert_before(_legacy_drawing());
      drawing_placed_ = true;
    }
    return;
  }
  // <col> ranges (outside the cell data) are recorded 0-based for styling new cells, and their
  // highlight styles are restored.
  if (depth == 3 && name == "col" && !in_data_) {
    uint32_t first = 0, last = 0, style = 0;
    const char* mn = find_attr(attrs, "min");
    const char* mx = find_attr(attrs, "max");
    const char* st = find_attr(attrs, "style");
    if (!st || !_parse_u32(st, style)) return;
    uint32_t restored = styles_.restored(style);
    if (mn && mx && _parse_u32(mn, first) && _parse_u32(mx, last) && first >= 1 && last >= first)
      column_styles_.push_back({first - 1, last - 1, restored});
    if (restored != style)
      xml.replace_tag(rebuilt_start_tag(qname, attrs, {{"style", std::to_string(restored)}},
                                        xml.empty_element()));
    return;
  }
  if (!in_data_) return;
  if (depth == 3 && name == "row") return _on_row(xml, qname, attrs);
  if (depth == 4 && in_row_) {
    if (name == "c") return _on_cell(xml, qname, attrs);
    // Anything after the cells of a row (its extension list) comes after the new cells too.
    std::string rest = _cells_before(xml, UINT32_MAX, row_style_);
    if (!rest.empty()) xml.insert_before(rest);
  }
}

void SheetAnnotator::on_end(SpliceCursor& xml, const char* qname) {
  std::string_view name = local_name(qname);
  int depth = xml.depth();
  // Self-closed elements were fully handled at their start.
  if (xml.tag().empty()) return;  // an empty element, handled at its start
  if (depth == 3 && in_data_ && name == "row") {
    // At the row's end its remaining marks are appended before </row>.
    std::string rest = _cells_before(xml, UINT32_MAX, row_style_);
    if (!rest.empty()) xml.insert_before(rest);
    in_row_ = false;
    row_marked_ = false;
  } else if (depth == 2 && name == "sheetData") {
    // Marks in rows after the last existing row are appended as new rows before </sheetData>.
    std::string rest = _rows_before(xml, UINT32_MAX);
    if (!rest.empty()) xml.insert_before(rest);
    in_data_ = false;
  } else if (depth == 1) {
    if (!saw_data_) return xml.fail("it has no block of cells");
    if (next_ != cells_.size()) return xml.fail("a marked cell could not be placed");
    // No element that follows legacyDrawing was seen, so the reference goes last in the root.
    if (!drawing_placed_ && !drawing_id_.empty()) xml.insert_before(_legacy_drawing());
    drawing_placed_ = true;
  }
}

}  // namespace vorn
