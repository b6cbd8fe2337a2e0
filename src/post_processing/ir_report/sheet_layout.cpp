/*
 * Computes one report tab's layout in memory. layout_report_sheet walks the tab spec with a
 * running row counter and asks SheetWriter to place the title paragraphs and each table block.
 * SheetWriter owns the SheetLayout being filled and keeps an iterator to the last touched cell, so
 * in-order writes skip map searches. take() must be the last call, since that iterator points into
 * the map it moves out.
 */
#include "post_processing/ir_report/sheet_layout.hpp"

#include <algorithm>

namespace vorn {

namespace {

constexpr const char* REPORT_TITLE = "ORBEL VORN Institution Data Review Report";
constexpr uint16_t COL_A = 1;
constexpr uint16_t COL_B = 2;
constexpr uint16_t COL_C = 3;

class SheetWriter {
 public:
  explicit SheetWriter(const std::string& name) { s_.name = name; }

  // Cells are mostly touched in order (left to right, then down), so the one after the cell
  // touched last is tried first and a new cell is placed by that position: a sheet of tens of
  // thousands of cells is laid out without a search per cell.
  LayoutCell& cell(uint32_t row, uint16_t col) {
    s_.max_col = std::max(s_.max_col, col);
    const std::pair<uint32_t, uint16_t> key{row, col};
    auto next = s_.cells.end();
    if (last_ != s_.cells.end()) {
      if (last_->first == key) return last_->second;
      next = std::next(last_);
      if (next != s_.cells.end() && next->first == key) return (last_ = next)->second;
    }
    // The hint is the slot after the last touched cell, or end before any cell was touched, so a
    // key placed in order goes in without a search; an existing key is returned as it is.
    last_ = s_.cells.try_emplace(next, key);
    return last_->second;
  }
  bool has(uint32_t row, uint16_t col) const { return s_.cells.count({row, col}) > 0; }

  // A one-row paragraph merged from `first` to `last`; returns the next row.
  uint32_t paragraph(const std::string& text, uint32_t row, uint16_t first, uint16_t last,
                     CellFont font, double height) {
    LayoutCell& c = cell(row, first);
    c.value = Value(text);
    c.style = CellStyle{font, CellAlign::WrapTop, CellFill::None, false};
    // max_col is widened to `last` even though only the first column gets a cell, so merged
    // columns count toward the sheet width.
    if (last > first) s_.merges.push_back({row, first, last});
    s_.max_col = std::max(s_.max_col, last);
    s_.row_heights[row] = height;
    return row + 1;
  }

  // A table block whose description sits on `row`; returns row + N + H + 2, the counter value
  // after the block (the next description comes one row further down).
  uint32_t table(const ReportTable& t, uint32_t row) {
    s_.column_widths = true;
    const size_t levels = t.levels();
    const size_t n = t.num_rows();
    const size_t w = t.num_cols();
    // Labels sit in B and the w data columns in C onward; for example, w = 3 fills C to E and
    // last_col is 5.
    const uint16_t last_col = static_cast<uint16_t>(COL_B + w);
    const CellStyle plain{};
    const CellStyle head_label{CellFont::Default, CellAlign::LeftCenter, CellFill::None, false};
    const CellStyle head{CellFont::Default, CellAlign::Center, CellFill::None, false};

    for (size_t k = 0; k < levels; ++k) {
      uint32_t r = static_cast<uint32_t>(row + 1 + k);
      cell(r, COL_A).style = plain;
      cell(r, COL_B).style = head_label;
      // Every level but the last is a spanning level: a run of adjacent columns that share labels
      // on this level and all above it gets one value and one merge. For example, labels (2019,A)
      // and (2019,B) give one "2019" merged over C:D at k = 0, and both A and B at k = 1.
      const bool upper = levels > 1 && k + 1 < levels;
      for (size_t c = 0; c < w; ++c) {
        LayoutCell& lc = cell(r, static_cast<uint16_t>(COL_C + c));
        lc.style = head;
        if (upper && c > 0 && _shares_upto(t, c - 1, c, k)) continue;
        lc.value = _header_value(t.col_labels[c][k]);
        if (!upper) continue;
        size_t end = c;
        while (end + 1 < w && _shares_upto(t, c, end + 1, k)) ++end;
        if (end > c)
          s_.merges.push_back(
              {r, static_cast<uint16_t>(COL_C + c), static_cast<uint16_t>(COL_C + end)});
      }
    }
    uint32_t body = static_cast<uint32_t>(row + levels + 1);
    if (levels > 1) {
      cell(body, COL_A).style = plain;
      cell(body, COL_B).style = head_label;
      for (size_t c = 0; c < w; ++c) cell(body, static_cast<uint16_t>(COL_C + c)).style = head;
      ++body;
    }
    for (size_t i = 0; i < n; ++i) {
      uint32_t r = static_cast<uint32_t>(body + i);
      // Body rows alternate fills, starting with white.
      CellFill fill = i % 2 == 1 ? CellFill::Grey : CellFill::White;
      cell(r, COL_A).style = plain;
      LayoutCell& label = cell(r, COL_B);
      label.value = _body_value(t.row_labels[i]);
      label.style =
          CellStyle{CellFont::Default, CellAlign::LeftCenter, fill, label.value.is_number()};
      for (size_t c = 0; c < w; ++c) {
        LayoutCell& lc = cell(r, static_cast<uint16_t>(COL_C + c));
        lc.value = _body_value(t.at(i, c));
        lc.style = CellStyle{CellFont::Default, CellAlign::Center, fill, lc.value.is_number()};
      }
    }
    s_.max_col = std::max(s_.max_col, last_col);
    const uint32_t last_row = static_cast<uint32_t>(body + n - 1);
    // Alignment from the description row down: labels left, everything to the right centred.
    for (uint32_t r = row; r <= last_row; ++r) {
      cell(r, COL_B).style.align = CellAlign::LeftCenter;
      for (uint16_t c = COL_C; c <= s_.max_col; ++c) cell(r, c).style.align = CellAlign::Center;
    }
    // For a description on row 5 with one level and 3 rows, the header is on 6 and the body on 7
    // to 9. The function returns 11, and the caller's increment puts the next description on 12.
    return static_cast<uint32_t>(row + n + levels + 2);
  }

  SheetLayout take() {
    last_ = {};
    return std::move(s_);
  }

 private:
  // Checking every level up to `level` keeps a lower level from merging across a boundary of an
  // upper one.
  static bool _shares_upto(const ReportTable& t, size_t a, size_t b, size_t level) {
    for (size_t l = 0; l <= level; ++l)
      if (!t.col_labels[a][l].same_key(t.col_labels[b][l])) return false;
    return true;
  }
  static Value _header_value(const Value& v) {
    if (v.is_tuple()) return Value(v.to_text());
    return v;
  }
  static Value _body_value(const Value& v) {
    if (v.is_tuple() || v.is_bool()) return Value(v.to_text());
    if (v.is_text() && v.as_text().empty()) return Value();
    return v;
  }

  SheetLayout s_;
  // s_ is declared first, so it already exists when this initialiser reads its end().
  std::map<std::pair<uint32_t, uint16_t>, LayoutCell>::iterator last_ = s_.cells.end();
};

}  // namespace

namespace detail {
std::string title_case(const std::string& text) {
  std::string out = text;
  bool in_word = false;
  for (char& ch : out) {
    unsigned char u = static_cast<unsigned char>(ch);
    bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (letter) {
      // Only ASCII letters change case, through bit 0x20. Any other byte ends a word, so "o'neil
      // 2nd" becomes "O'Neil 2Nd".
      ch = static_cast<char>(in_word ? (u | 0x20) : (u & ~0x20));
    }
    in_word = letter;
  }
  return out;
}
}  // namespace detail

SheetLayout layout_report_sheet(const std::string& sheet_name, const ReportTab& sheet_spec) {
  SheetWriter sheet(sheet_name);
  // Row heights are 1.5 times the font size in points. The title is merged over B:D, and the call
  // returns 2.
  uint32_t row = sheet.paragraph(REPORT_TITLE, 1, COL_B, 4, CellFont::Title, 14 * 1.5);
  // Gives null when the key is absent or its entry is not text.
  auto text_entry = [&](const char* key) -> const std::string* {
    auto it = sheet_spec.find(key);
    if (it == sheet_spec.end()) return nullptr;
    return std::get_if<std::string>(&it->second);
  };
  if (const std::string* title = text_entry("tab_title"))
    row = sheet.paragraph(detail::title_case(*title), row, COL_B, 5, CellFont::TabTitle, 12 * 1.5);
  if (const std::string* description = text_entry("tab_description"))
    row = sheet.paragraph(*description, row + 1, COL_B, 7, CellFont::TabDescription, 40);
  for (const auto& [key, entry] : sheet_spec) {
    // Every entry advances the counter, including the text entries skipped below.
    ++row;
    const auto* item = std::get_if<ReportItem>(&entry);
    if (!item) continue;
    const ReportTable& t = item->table;
    // An empty table is skipped along with its description, but its row is still counted.
    if (t.num_rows() == 0 || t.num_cols() == 0) continue;
    uint16_t last = static_cast<uint16_t>(COL_B + t.num_cols());
    sheet.paragraph(item->description, row, COL_B, last, CellFont::TableDescription, 10 * 1.5);
    row = sheet.table(t, row);
  }
  return sheet.take();
}

}  // namespace vorn
