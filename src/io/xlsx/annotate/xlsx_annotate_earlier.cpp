/*
 * Removes an earlier annotation so the workbook can be marked again without stacking findings.
 * EarlierSplice walks a comments part once, recording which authors decode to MARK_AUTHOR and, for
 * each comment, the byte spans of its text pieces. At each comment's end it either drops the whole
 * note (by one of our authors) or cuts its text at our heading line. comments_without_marks
 * applies those cuts to the original bytes and returns the cells whose notes were removed or kept,
 * which drawing_without_boxes uses to drop the matching boxes.
 */
#include "io/xlsx/annotate/xlsx_annotate_earlier.hpp"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <charconv>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {
namespace {

uint64_t _key(uint32_t row, uint32_t col) {
  return (uint64_t{row} << 32) | col;
}

// Element text as written, decoded from XML: each decoded byte with the offset in `raw` where
// its source starts.
struct DecodedText {
  std::string text;
  std::vector<size_t> from;
};

// Only the five named entities and numeric references below 0x80 are decoded; anything else is
// copied byte by byte. Example: "a&amp;b" gives "a&b" with from {0, 1, 6}.
DecodedText _decoded(std::string_view raw) {
  static constexpr std::pair<std::string_view, char> NAMED[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  DecodedText out;
  for (size_t i = 0; i < raw.size();) {
    size_t at = i;
    if (raw[i] == '&') {
      bool done = false;
      for (const auto& [entity, c] : NAMED)
        if (raw.substr(i, entity.size()) == entity) {
          out.text += c, out.from.push_back(at), i += entity.size(), done = true;
          break;
        }
      size_t semi = raw.find(';', i);
      if (!done && raw.substr(i, 2) == "&#" && semi != std::string_view::npos) {
        bool hex = raw.substr(i, 3) == "&#x";
        uint32_t code = 0;
        const char* first = raw.data() + i + (hex ? 3 : 2);
        auto [p, ec] = std::from_chars(first, raw.data() + semi, code, hex ? 16 : 10);
        if (ec == std::errc() && p == raw.data() + semi && code < 0x80) {
          out.text += static_cast<char>(code), out.from.push_back(at), i = semi + 1, done = true;
        }
      }
      if (done) continue;
    }
    out.text += raw[i++];
    out.from.push_back(at);
  }
  return out;
}

// Where our appended findings start in a note's text (the line break before the heading), or
// npos.
size_t _appended_at(std::string_view text) {
  const std::string heading = appended_heading();
  for (size_t at = text.find(heading); at != std::string_view::npos;
       at = text.find(heading, at + 1)) {
    size_t after = at + heading.size();
    // The heading counts only as a whole line, so text that merely contains it is left alone.
    bool line_ends = after == text.size() || text[after] == '\n' || text[after] == '\r';
    if (!line_ends) continue;
    if (at == 0) return 0;
    if (text[at - 1] != '\n') continue;
    // Returns where the line break starts: for "x\r\nH" it is the '\r' at 1, for "x\nH" the '\n'
    // at 1.
    return at >= 2 && text[at - 2] == '\r' ? at - 2 : at - 1;
  }
  return std::string_view::npos;
}

// One <t> of a note's text: where its content lies, and the run that holds it.
struct TextPiece {
  uint64_t from = 0, to = 0;          // the content
  uint64_t run_from = 0, run_to = 0;  // the enclosing <r>, or none (both 0)
};

struct Edit {
  uint64_t from = 0, to = 0;
  std::string text;
};

class EarlierSplice : public SpliceHandler {
 public:
  explicit EarlierSplice(std::string_view text) : text_(text) {}
  EarlierNotes notes;
  std::vector<Edit> edits;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    int depth = xml.depth();
    uint64_t after_tag = xml.offset() + xml.tag().size();
    if (depth == 1 && name != "comments") return xml.fail("the root is not <comments>");
    // Authors are numbered in document order; an empty <author/> stays false.
    if (depth == 3 && name == "author") {
      inner_from_ = after_tag;
      ours_.push_back(false);
    } else if (depth == 3 && name == "comment") {
      comment_from_ = xml.offset();
      pieces_.clear();
      const char* id = find_attr(attrs, "authorId");
      size_t author = 0;
      // A missing or unparsable authorId leaves author 0.
      if (id) std::from_chars(id, id + std::char_traits<char>::length(id), author);
      ours_comment_ = author < ours_.size() && ours_[author];
      cell_ = MarkedCell{};
      const char* ref = find_attr(attrs, "ref");
      has_cell_ = ref && parse_cell_ref(ref, cell_.row, cell_.col);
    } else if (depth == 5 && name == "r") {
      run_from_ = xml.offset();
    } else if (name == "t" && (depth == 5 || (depth == 6 && parent_ == "r"))) {
      pieces_.push_back({after_tag, after_tag, depth == 6 ? run_from_ : 0, 0});
    }
    // Tracks the current depth-5 element so that a depth-6 <t> can be checked against it.
    if (depth == 5) parent_ = std::string(name);
  }

  void on_end(SpliceCursor& xml, const char* qname) override {
    std::string_view name = local_name(qname);
    int depth = xml.depth();
    uint64_t end = xml.offset() + xml.tag().size();
    if (depth == 3 && name == "author") {
      if (!xml.tag().empty())
        ours_.back() =
            _decoded(text_.substr(inner_from_, xml.offset() - inner_from_)).text == MARK_AUTHOR;
    } else if (name == "t" && !pieces_.empty() && pieces_.back().to == pieces_.back().from &&
               (depth == 5 || (depth == 6 && parent_ == "r"))) {
      // An empty <t/> keeps to == from, an empty piece.
      if (!xml.tag().empty()) pieces_.back().to = xml.offset();
    } else if (depth == 5 && name == "r") {
      // Gives every piece of this run the run's end, so a whole run can later be cut.
      for (TextPiece& p : pieces_)
        if (p.run_from == run_from_ && p.run_to == 0) p.run_to = end;
    } else if (depth == 3 && name == "comment") {
      _on_comment_end(end);
    }
  }

 private:
  void _on_comment_end(uint64_t end) {
    // A note written by our author is dropped whole, and its cell is reported as removed.
    if (ours_comment_) {
      edits.push_back({comment_from_, end, {}});
      notes.found = true;
      if (has_cell_) notes.removed.push_back(cell_);
      return;
    }
    std::string shown;
    std::vector<size_t> starts;
    std::vector<DecodedText> decoded;
    for (const TextPiece& p : pieces_) {
      starts.push_back(shown.size());
      decoded.push_back(_decoded(text_.substr(p.from, p.to - p.from)));
      shown += decoded.back().text;
    }
    // Pieces are concatenated into one decoded string so that a heading split across runs is still
    // found.
    size_t cut = _appended_at(shown);
    if (cut == 0) {
      // Nothing but our findings: a note of ours whose author a re-save lost.
      ours_comment_ = true;
      // Re-entered as ours, so the whole comment is dropped.
      return _on_comment_end(end);
    }
    if (cut != std::string::npos) {
      notes.found = true;
      shown.resize(cut);
      for (size_t i = 0; i < pieces_.size(); ++i) {
        const TextPiece& p = pieces_[i];
        size_t length = decoded[i].text.size();
        if (starts[i] + length <= cut) continue;
        // A run that lies wholly after the cut goes with its tags; a bare <t> only loses its
        // content.
        if (starts[i] >= cut && p.run_to != 0) {
          edits.push_back({p.run_from, p.run_to, {}});
        } else {
          // from maps the cut's decoded byte back to its raw offset inside this piece, so entities
          // are never split.
          size_t keep = starts[i] >= cut ? 0 : decoded[i].from[cut - starts[i]];
          edits.push_back({p.from + keep, p.to, {}});
        }
      }
    }
    // Every note not by our author is reported as kept, with the findings cut off its text.
    if (has_cell_) {
      cell_.text = std::move(shown);
      notes.kept.push_back(std::move(cell_));
    }
  }

  std::string_view text_;
  std::vector<bool> ours_;  // per author: MARK_AUTHOR
  uint64_t inner_from_ = 0;
  uint64_t comment_from_ = 0;
  uint64_t run_from_ = 0;
  bool ours_comment_ = false;
  bool has_cell_ = false;
  MarkedCell cell_;
  std::string parent_;
  std::vector<TextPiece> pieces_;
};

bool _by_cell(const MarkedCell& a, const MarkedCell& b) {
  return a.row != b.row ? a.row < b.row : a.col < b.col;
}

// The number in "<x:NAME>N</x:NAME>" inside `shape`.
bool _client_number(std::string_view shape, std::string_view name, uint32_t& out) {
  // Only the first such element is read, up to the next '<'; surrounding spaces and line breaks
  // are trimmed, and anything else makes parsing fail.
  std::string open = "<x:" + std::string(name) + ">";
  size_t at = shape.find(open);
  if (at == std::string_view::npos) return false;
  at += open.size();
  size_t end = shape.find('<', at);
  if (end == std::string_view::npos) return false;
  std::string_view digits = shape.substr(at, end - at);
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\n'))
    digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\n'))
    digits.remove_suffix(1);
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && p == digits.data() + digits.size();
}

}  // namespace

std::string appended_heading() {
  return std::string(MARK_AUTHOR) + ":";
}

EarlierNotes comments_without_marks(std::string_view part, std::string_view text) {
  EarlierSplice h(text);
  splice_text(std::string(part), text, h);
  EarlierNotes notes = std::move(h.notes);
  // Edits come in document order per comment, but are sorted so they can be applied in one pass.
  std::sort(h.edits.begin(), h.edits.end(),
            [](const Edit& a, const Edit& b) { return a.from < b.from; });
  uint64_t at = 0;
  for (const Edit& e : h.edits) {
    // An edit that starts before at lies in text already skipped by an earlier edit.
    if (e.from < at) continue;  // inside a note taken away already
    notes.text.append(text.substr(at, e.from - at));
    notes.text += e.text;
    at = e.to;
  }
  notes.text.append(text.substr(at));
  // Stable sorting keeps document order among notes of the same cell.
  std::stable_sort(notes.kept.begin(), notes.kept.end(), _by_cell);
  std::stable_sort(notes.removed.begin(), notes.removed.end(), _by_cell);
  return notes;
}

std::string drawing_without_boxes(std::string_view vml, const std::vector<MarkedCell>& removed,
                                  const std::vector<MarkedCell>& kept) {
  absl::flat_hash_set<uint64_t> gone;
  for (const MarkedCell& c : removed) gone.insert(_key(c.row, c.col));
  // A cell that still has a note of its own keeps its box.
  for (const MarkedCell& c : kept) gone.erase(_key(c.row, c.col));
  if (gone.empty()) return std::string(vml);
  std::string out;
  size_t copied = 0;
  constexpr std::string_view OPEN = "<v:shape", CLOSE = "</v:shape>";
  for (size_t at = vml.find(OPEN); at != std::string_view::npos; at = vml.find(OPEN, at + 1)) {
    size_t after = at + OPEN.size();
    // The character after "<v:shape" must end the name, which rules out longer names such as
    // <v:shapetype>.
    if (after >= vml.size() || (vml[after] != ' ' && vml[after] != '>' && vml[after] != '\n'))
      continue;  // another element, a <v:shapetype>
    size_t end = vml.find(CLOSE, after);
    if (end == std::string_view::npos) break;
    end += CLOSE.size();
    std::string_view shape = vml.substr(at, end - at);
    uint32_t row = 0, col = 0;
    // Only Note shapes whose Row and Column both parse and name a removed cell are dropped.
    if (shape.find("ObjectType=\"Note\"") != std::string_view::npos &&
        _client_number(shape, "Row", row) && _client_number(shape, "Column", col) &&
        gone.contains(_key(row, col))) {
      out.append(vml.substr(copied, at - copied));
      copied = end;
    }
    // The next search starts inside this shape's closing tag, so a dropped shape is not scanned
    // again.
    at = end - 1;
  }
  out.append(vml.substr(copied));
  return out;
}

}  // namespace vorn
