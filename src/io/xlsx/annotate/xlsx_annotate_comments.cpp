/*
 * Builds a sheet's comments part and its legacy VML drawing so that each marked cell carries a
 * note with its findings. comments_with either writes a whole new part or runs CommentsSplice over
 * the existing one through splice_text. The splice appends findings to the notes of marked cells,
 * adds notes for the other marked cells, and reports per cell whether it already had a note.
 * drawing_with takes that per-cell vector, in the same order as the cells, and adds a hidden box
 * only for the cells that got a new note, so comments_with has to run first.
 */
#include "io/xlsx/annotate/xlsx_annotate_comments.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cctype>

#include "core/errors.hpp"
#include "io/xlsx/annotate/xlsx_annotate_earlier.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/vocabulary.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_escape.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {
namespace {

constexpr const char* NOTE_SHAPE_TYPE = "_x0000_t202";
// Shape ids are handed out per block: block N starts at N * 1024 + 1, so block 1 begins at 1025.
constexpr uint32_t SHAPES_PER_BLOCK = 1024;

[[noreturn]] void _not_understood(std::string_view part, std::string_view why) {
  throw WorkbookError("cannot annotate " + std::string(part) + ": " + std::string(why));
}

// Row in the high 32 bits and column in the low ones, so every row/column pair gets a distinct map
// key.
uint64_t _key(uint32_t row, uint32_t col) {
  return (uint64_t{row} << 32) | col;
}

std::string _text_element(std::string_view p, std::string_view text) {
  return "<" + std::string(p) + "t xml:space=\"preserve\">" + workbook_text(text) + "</" +
         std::string(p) + "t>";
}

// A note of ours: the heading line, then the findings.
std::string _new_comment(std::string_view p, const MarkedCell& cell, size_t author) {
  std::string ps(p);
  // Marked rows are zero-based while the ref is built with row + 1, so row 0, column 0 is passed
  // as (0, 1).
  return "<" + ps + "comment ref=\"" + cell_ref(cell.col, cell.row + 1) + "\" authorId=\"" +
         std::to_string(author) + "\"><" + ps + "text>" +
         _text_element(p, appended_heading() + "\n" + cell.text) + "</" + ps + "text></" + ps +
         "comment>";
}

// Streams an existing comments part and edits it in place: each note of a marked cell gets a run
// with the findings appended, our author is added to <authors> when absent, and notes for the
// other marked cells go at the end of <commentList>.
class CommentsSplice : public SpliceHandler {
 public:
  CommentsSplice(std::string_view existing, const std::vector<MarkedCell>& cells)
      : existing_(existing), cells_(cells) {
    // had[i] turns true once an existing <comment> refers to cells[i]; comments_with hands it out
    // as had_comment.
    had.assign(cells.size(), false);
    for (size_t i = 0; i < cells.size(); ++i) index_.emplace(_key(cells[i].row, cells[i].col), i);
  }
  std::vector<bool> had;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    int depth = xml.depth();
    if (depth == 1) {
      if (name != "comments") return xml.fail("the root is not <comments>");
      p_ = name_prefix(qname);
    } else if (depth == 2 && name == "authors") {
      saw_authors_ = true;
      // An empty <authors/> becomes a list holding only our author; authors_ stays 0, so new notes
      // use authorId 0, which is that author.
      if (xml.empty_element())
        xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _author() + "</" +
                        std::string(qname) + ">");
    } else if (depth == 3 && name == "author") {
      // The author's text starts right after its start tag; on_end slices it from here to the end
      // tag.
      author_from_ = xml.offset() + xml.tag().size();
      ++authors_;
    } else if (depth == 2 && name == "commentList") {
      // New notes need an author index, so authors have to be known before the list is reached.
      if (!saw_authors_) return xml.fail("its comments have no authors");
      saw_list_ = true;
      // With an empty list no comment was seen, so had is all false and every marked cell gets a
      // new note here.
      if (xml.empty_element())
        xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _new_comments() + "</" +
                        std::string(qname) + ">");
    } else if (depth == 3 && name == "comment") {
      // Reset first so that a comment with no ref, a bad ref, or an unmarked cell leaves its text
      // untouched.
      current_ = -1;
      uint32_t row = 0, col = 0;
      const char* ref = find_attr(attrs, "ref");
      if (!ref || !parse_cell_ref(ref, row, col)) return;
      auto it = index_.find(_key(row, col));
      if (it == index_.end()) return;
      current_ = static_cast<long>(it->second);
      had[it->second] = true;
      appended_ = false;
    } else if (depth == 4 && name == "text" && current_ >= 0 && xml.empty_element()) {
      // An empty <text/> has no earlier text, so the run gets no leading line break.
      xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _appended_run(false) + "</" +
                      std::string(qname) + ">");
      appended_ = true;
    } else if (depth == 5 && current_ >= 0 && !appended_ &&
               (name == "rPh" || name == "phoneticPr")) {
      // The text's runs come before its phonetic readings.
      xml.insert_before(_appended_run(true));
      appended_ = true;
    }
  }

  void on_end(SpliceCursor& xml, const char* qname) override {
    std::string_view name = local_name(qname);
    // Also keeps an empty <authors/> or <commentList/> from getting a second insertion.
    if (xml.tag().empty()) return;  // an empty element, handled at its start
    if (xml.depth() == 3 && name == "author") {
      // Our notes keep the author an earlier annotation added.
      std::string_view text = existing_.substr(author_from_, xml.offset() - author_from_);
      // The first author matching the escaped MARK_AUTHOR is the one reused; authors_ has already
      // counted it, so its index is authors_ - 1.
      if (our_author_ < 0 && text == xml_escaped(MARK_AUTHOR))
        our_author_ = static_cast<long>(authors_) - 1;
    } else if (xml.depth() == 2 && name == "authors") {
      // The author appended here lands at index authors_, which _new_comments then uses.
      if (our_author_ < 0) xml.insert_before(_author());
    } else if (xml.depth() == 4 && name == "text" && current_ >= 0 && !appended_) {
      // Reached only when no phonetic element came first, so the run goes at the end of the text.
      xml.insert_before(_appended_run(true));
      appended_ = true;
    } else if (xml.depth() == 2 && name == "commentList") {
      // New notes follow all existing ones, in the order of cells.
      xml.insert_before(_new_comments());
    } else if (xml.depth() == 1 && !saw_list_) {
      xml.fail("it has no comment list");
    }
  }

 private:
  std::string _author() const {
    return "<" + p_ + "author>" + xml_escaped(MARK_AUTHOR) + "</" + p_ + "author>";
  }
  std::string _appended_run(bool after_text) const {
    const MarkedCell& cell = cells_[static_cast<size_t>(current_)];
    // after_text adds a line break so the heading starts its own line after the note's existing
    // text.
    std::string text = (after_text ? "\n" : "") + appended_heading() + "\n" + cell.text;
    return "<" + p_ + "r>" + _text_element(p_, text) + "</" + p_ + "r>";
  }
  std::string _new_comments() const {
    std::string out;
    for (size_t i = 0; i < cells_.size(); ++i)
      if (!had[i])
        out += _new_comment(p_, cells_[i],
                            our_author_ < 0 ? authors_ : static_cast<size_t>(our_author_));
    return out;
  }

  std::string_view existing_;
  const std::vector<MarkedCell>& cells_;
  absl::flat_hash_map<uint64_t, size_t> index_;
  std::string p_;
  size_t authors_ = 0;
  uint64_t author_from_ = 0;
  long our_author_ = -1;  // the index of an author MARK_AUTHOR the part has
  bool saw_authors_ = false;
  bool saw_list_ = false;
  long current_ = -1;
  bool appended_ = false;
};

// The numbers that follow `key` anywhere in `text`, largest first found: 0 when none.
uint32_t _largest_number_after(std::string_view text, std::string_view key) {
  uint32_t best = 0;
  // Each occurrence is read only for the digits right after the key, so data="1,3" gives 1.
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    uint64_t n = 0;
    size_t i = at + key.size();
    bool any = false;
    // Reading stops once n reaches 2^30, so the value always fits a uint32_t.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < (1u << 30)) {
      n = n * 10 + static_cast<uint64_t>(text[i++] - '0');
      any = true;
    }
    if (any) best = std::max(best, static_cast<uint32_t>(n));
  }
  return best;
}

std::string _shape_type() {
  return std::string("<v:shapetype id=\"") + NOTE_SHAPE_TYPE +
         "\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
         "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>"
         "</v:shapetype>";
}

// A hidden note box to the right of its cell, tall enough for about its text.
std::string _shape(const MarkedCell& cell, uint32_t id, uint32_t z) {
  size_t lines = 1 + static_cast<size_t>(std::count(cell.text.begin(), cell.text.end(), '\n'));
  // Example: 100 characters with two line breaks give 3 + 4 + 1 = 8 rows, 120pt high; a short
  // one-line text gives 2, raised to the minimum of 3.
  uint32_t rows =
      static_cast<uint32_t>(std::clamp<size_t>(lines + cell.text.size() / 25 + 1, 3, 30));
  // The box starts a row above its cell, except on the first row.
  uint32_t top = cell.row > 0 ? cell.row - 1 : 0;
  // The anchor spans columns col+1 to col+4 and rows top to top+rows, with fixed offsets inside
  // those cells.
  std::string anchor = std::to_string(cell.col + 1) + ", 15, " + std::to_string(top) + ", 10, " +
                       std::to_string(cell.col + 4) + ", 15, " + std::to_string(top + rows) + ", 4";
  return "<v:shape id=\"_x0000_s" + std::to_string(id) + "\" type=\"#" + NOTE_SHAPE_TYPE +
         "\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:144pt;"
         "height:" +
         std::to_string(rows * 15) + "pt;z-index:" + std::to_string(z) +
         ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
         "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
         "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
         "<div style=\"text-align:left\"></div></v:textbox>"
         "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" +
         anchor + "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(cell.row) +
         "</x:Row><x:Column>" + std::to_string(cell.col) + "</x:Column></x:ClientData></v:shape>";
}

}  // namespace

std::string workbook_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The character at each position that is_workbook_escape_at flags is replaced by "_x005F_", so
    // that on reading the sequence stays literal text.
    kept += is_workbook_escape_at(text, i) ? std::string_view("_x005F_") : text.substr(i, 1);
  }
  return xml_escaped(kept);
}

CommentsEdit comments_with(std::string_view part, std::string_view existing,
                           const std::vector<MarkedCell>& cells) {
  CommentsEdit edit;
  // A sheet with no comments part: a fresh part whose only author, index 0, is MARK_AUTHOR.
  if (existing.empty()) {
    edit.had_comment.assign(cells.size(), false);
    edit.text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                "<comments xmlns=\"" + XLSX_NS_MAIN + "\"><authors><author>" +
                xml_escaped(MARK_AUTHOR) + "</author></authors><commentList>";
    for (const auto& cell : cells) edit.text += _new_comment("", cell, 0);
    edit.text += "</commentList></comments>";
    return edit;
  }
  CommentsSplice h(existing, cells);
  // The handler has to outlive splice_text, because had is filled while the part is streamed.
  edit.text = splice_text(std::string(part), existing, h);
  edit.had_comment = std::move(h.had);
  return edit;
}

uint32_t drawing_block(std::string_view vml) {
  // Only text after the first "idmap" is searched, and the largest data value found there is
  // returned.
  size_t at = vml.find("idmap");
  if (at == std::string_view::npos) return 0;
  return _largest_number_after(vml.substr(at), "data=\"");
}

std::string drawing_with(std::string_view part, std::string_view existing,
                         const std::vector<MarkedCell>& cells, const std::vector<bool>& had_comment,
                         uint32_t block) {
  std::string shapes;
  // Example: block 1 starts at 1025; an existing _x0000_s1030 raises it to 1031 so ids never
  // collide.
  uint32_t next = block * SHAPES_PER_BLOCK + 1;
  bool fresh = existing.empty();
  if (!fresh) {
    for (std::string_view ns : {XLSX_NS_VML, XLSX_NS_VML_OFFICE, XLSX_NS_VML_SHEET})
      if (existing.find(ns) == std::string_view::npos)
        _not_understood(part, "the drawing does not use the usual namespaces");
    next = std::max(next, _largest_number_after(existing, "_x0000_s") + 1);
    // Our boxes refer to this shape type, so it is added when the drawing lacks it.
    if (existing.find(std::string("id=\"") + NOTE_SHAPE_TYPE + "\"") == std::string_view::npos)
      shapes += _shape_type();
  }
  for (size_t i = 0; i < cells.size(); ++i)
    if (!had_comment[i]) shapes += _shape(cells[i], next++, static_cast<uint32_t>(i + 1));
  if (fresh)
    return std::string("<xml xmlns:v=\"") + XLSX_NS_VML + "\" xmlns:o=\"" + XLSX_NS_VML_OFFICE +
           "\" xmlns:x=\"" + XLSX_NS_VML_SHEET +
           "\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" +
           std::to_string(block) + "\"/></o:shapelayout>" + _shape_type() + shapes + "</xml>";
  // New shapes go just before the last closing tag; everything else stays byte for byte.
  size_t end = existing.rfind("</xml>");
  if (end == std::string_view::npos) _not_understood(part, "the drawing has no closing </xml>");
  return std::string(existing.substr(0, end)) + shapes + std::string(existing.substr(end));
}

}  // namespace vorn
