/*
 * Turns one worksheet's XML part into SheetData and supplies the A1-reference helpers the reader
 * uses. parse_sheet runs a fresh SheetHandler over the part, first through the fast scanner when
 * asked and otherwise, or when the scanner declines or fails, through expat. The handler gets
 * start, end and text callbacks, tracks the current row and cell, gathers each cell's text in a
 * CellText and, at the cell's end, converts it by the cell's type and appends it to the shared
 * SheetData, noting when positions stop ascending. Afterwards parse_sheet closes row_begin, calls
 * _normalise only when the handler saw disorder, and a guard sends the last progress report
 * however the parse ends.
 */
#include "io/xlsx/read/xlsx_sheet_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

#include "core/errors.hpp"
#include "io/xlsx/read/cell_text.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_scan.hpp"

namespace vorn {
namespace {

enum class CellType : uint8_t { Number, Shared, Inline, FormulaText, Boolean, Error, Other };

// A cell with no t attribute counts as a number.
CellType _cell_type(const char* t) {
  if (!t) return CellType::Number;
  std::string_view s(t);
  if (s == "n") return CellType::Number;
  if (s == "s") return CellType::Shared;
  if (s == "inlineStr") return CellType::Inline;
  if (s == "str") return CellType::FormulaText;
  if (s == "b") return CellType::Boolean;
  if (s == "e") return CellType::Error;
  return CellType::Other;  // "d" (ISO date text) and anything unknown: kept as text
}

std::string_view _trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A numeric cell's text as a value: whole numbers as integers, others as reals; a text that is
// not a number stays a text.
Value _number(std::string_view raw) {
  // Integer parsing is tried first; a whole-valued real also becomes an integer, so "3.0" gives 3
  // and "1e3" gives 1000. The '+' is stripped because from_chars accepts no leading plus. Below
  // 9.2e18 the cast stays within int64. A non-number returns the untrimmed raw text.
  std::string_view s = _trim(raw);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const char* b = s.data();
  const char* e = b + s.size();
  int64_t i = 0;
  auto ri = std::from_chars(b, e, i);
  if (ri.ec == std::errc() && ri.ptr == e && !s.empty()) return Value::integer(i);
  double d = 0;
  auto rd = std::from_chars(b, e, d);
  if (rd.ec != std::errc() || rd.ptr != e || s.empty()) return Value::text(raw);
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
    return Value::integer(static_cast<int64_t>(d));
  return Value::real(d);
}

// The whole trimmed text must be digits: "12 " passes, "12a" or "" fails.
bool _parse_uint(const char* s, uint64_t& out) {
  std::string_view v = _trim(s);
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size() && !v.empty();
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(std::string_view part, std::string_view sheet, const SharedStrings& shared,
               size_t max_cells, size_t max_text_bytes, SheetData& out,
               const RowProgressFn& progress)
      : part_(part),
        sheet_(sheet),
        shared_(shared),
        max_cells_(max_cells),
        max_text_bytes_(max_text_bytes),
        out_(out),
        progress_(progress) {}

  // Counts every row element; parse_sheet copies it to the final report.
  uint64_t rows_seen = 0;

  // Cleared when a stored cell lands at or before the previous stored position; parse_sheet then
  // runs _normalise.
  bool sorted = true;

  // Dispatches on name length so each element costs at most two compares. A t element counts only
  // inside is and outside any rPh, so phonetic runs add no text.
  void on_start(std::string_view name, const char** attrs) override {
    switch (name.size()) {
      case 1:
        if (name[0] == 'c') return _start_cell(attrs);
        if (name[0] == 'v' && in_cell_) {
          has_v_ = true;
          want_text_ = true;
          // A formula's text result is stored like any text; other values are taken as stored.
          if (type_ == CellType::FormulaText) text_.start_element();
        } else if (name[0] == 't' && in_is_ && phonetic_ == 0) {
          has_is_ = true;
          want_text_ = true;
          text_.start_element();
        }
        return;
      case 2:
        if (name == "is" && in_cell_) in_is_ = true;
        return;
      case 3:
        if (name == "row") return _start_row(attrs);
        if (name == "rPh") ++phonetic_;
        return;
    }
  }

  void on_end(std::string_view name) override {
    if (name.size() == 1) {
      if (name[0] == 'c') return _end_cell();
      if (name[0] == 'v' || name[0] == 't') {
        if (want_text_) text_.end_element();
        want_text_ = false;
      }
    } else if (name == "is") {
      in_is_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    }
  }

  // A false from append means the text is over the cell limit, and the parse stops with the
  // too-long error.
  void on_text(const char* s, int len) override {
    if (!text_.append(s, static_cast<size_t>(len))) _fail_too_long();
  }

 private:
  // The r attribute is 1-based and row_ 0-based. A row without r follows the previous one, so the
  // first such row becomes 0 (row_ starts at -1). Every PROGRESS_EVERY_ROWS rows, e.g. the
  // 10,000th, a report goes out.
  void _start_row(const char** attrs) {
    const char* r = find_attr(attrs, "r");
    uint64_t n = 0;
    if (r) {
      if (!_parse_uint(r, n) || n == 0 || n > MAX_SHEET_ROWS)
        return fail_xml("invalid row number '" + std::string(r) + "'");
      row_ = static_cast<int64_t>(n) - 1;
    } else {
      if (row_ + 1 >= MAX_SHEET_ROWS) return fail_xml("too many rows");
      ++row_;
    }
    next_col_ = 0;
    if (++rows_seen % PROGRESS_EVERY_ROWS == 0 && progress_)
      progress_(rows_seen, bytes_fed(), false);
  }

  // A cell without r takes the next column after the previous cell of its row. A cell before any
  // row element is clamped to row 0. Per-cell state is reset here.
  void _start_cell(const char** attrs) {
    const char* ref = find_attr(attrs, "r");
    uint32_t row = 0, col = 0;
    if (ref) {
      if (!parse_cell_ref(ref, row, col)) {
        // A reference without a row number ("B") names a column of the current row.
        if (!_column_only(ref, col))
          return fail_xml("invalid cell reference '" + std::string(ref) + "'");
        row = static_cast<uint32_t>(std::max<int64_t>(row_, 0));
      }
    } else {
      if (next_col_ >= MAX_SHEET_COLS) return fail_xml("too many columns");
      row = static_cast<uint32_t>(std::max<int64_t>(row_, 0));
      col = next_col_;
    }
    cell_row_ = row;
    cell_col_ = col;
    next_col_ = col + 1;
    type_ = _cell_type(find_attr(attrs, "t"));
    in_cell_ = true;
    has_v_ = has_is_ = in_is_ = false;
    phonetic_ = 0;
    text_.clear();
  }

  void _fail_too_long() {
    fail("the text in cell " + cell_ref(cell_col_, cell_row_ + 1) + " of sheet '" +
         std::string(sheet_) + "' is longer than 32,767 characters, more than a cell can hold");
  }

  // Letters only, case ignored: "ab" gives 1*26+2 = 28, column 27. The in-loop bound check stops
  // long strings before c can overflow.
  static bool _column_only(const char* ref, uint32_t& col) {
    uint32_t c = 0;
    const char* p = ref;
    for (; *p; ++p) {
      char ch = *p;
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (ch < 'A' || ch > 'Z' || c > MAX_SHEET_COLS) return false;
      c = c * 26 + static_cast<uint32_t>(ch - 'A' + 1);
    }
    if (p == ref || c == 0 || c > MAX_SHEET_COLS) return false;
    col = c - 1;
    return true;
  }

  // A cell with neither v nor is is empty. Shared cells index the shared-string table. Booleans
  // accept 1/0/true/false and keep other text as text. Text bytes add up per cell, so a shared
  // string is counted for every cell that refers to it. An empty text counts as an empty cell.
  void _end_cell() {
    in_cell_ = false;
    want_text_ = false;
    text_.end_element();
    if (!has_v_ && !has_is_) return _store_empty();
    if (!text_.fits()) return _fail_too_long();
    const std::string& text = text_.str();
    Value v;
    switch (type_) {
      case CellType::Shared: {
        uint64_t idx = 0;
        if (!_parse_uint(text.c_str(), idx))
          return fail("invalid shared string index '" + std::string(_trim(text)) + "' in " +
                      std::string(part_));
        if (idx >= shared_.texts.size())
          return fail("shared string index '" + std::string(_trim(text)) + "' is out of range in " +
                      std::string(part_));
        if (shared_.is_too_long(idx)) return _fail_too_long();
        v = shared_.texts[idx];
        break;
      }
      case CellType::Boolean: {
        std::string_view s = _trim(text);
        if (s == "1" || s == "true")
          v = Value::boolean(true);
        else if (s == "0" || s == "false")
          v = Value::boolean(false);
        else if (!text.empty())
          v = Value::text(text);
        break;
      }
      case CellType::Number:
        v = _number(text);
        break;
      default:  // texts: inline, formula result, error, other
        if (!text.empty()) v = Value::text(text);
        break;
    }
    if (v.is_text()) {
      size_t bytes = v.as_text().size();
      if (bytes == 0) return _store_empty();
      out_.text_bytes += bytes;
      if (out_.text_bytes > max_text_bytes_)
        return fail(
            "the workbook is too large to read: the texts of its cells add up to more "
            "than " +
            std::to_string(MAX_CELL_TEXT_BYTES) + " bytes (reading sheet '" + std::string(sheet_) +
            "')");
    } else if (v.is_missing()) {
      return _store_empty();
    }
    _store(cell_row_, cell_col_, v);
  }

  // An empty cell is not stored, unless it comes at a position already passed: then it
  // replaces what an earlier occurrence held.
  void _store_empty() {
    // A missing value stored at a passed position lets _normalise drop the position. At a new
    // position nothing needs storing.
    if (_passed(cell_row_, cell_col_)) _store(cell_row_, cell_col_, Value::missing());
  }

  // Compares with the last stored cell. If the last stored is row 4, column 2, then (4,2) and
  // (3,9) are passed and (4,3) is not.
  bool _passed(uint32_t row, uint32_t col) const {
    if (out_.row_index.empty()) return false;
    uint32_t last = out_.row_index.back();
    return row < last || (row == last && col <= out_.cols.back());
  }

  // The cell limit is held before each append, counting repeats and missing markers too. A new row
  // opens an entry in row_index, but the closing row_begin sentinel is pushed by parse_sheet.
  // Columns fit uint16 because they stay below MAX_SHEET_COLS.
  void _store(uint32_t row, uint32_t col, const Value& v) {
    if (out_.values.size() >= max_cells_)
      return fail("the workbook is too large to read: its sheets hold more than " +
                  std::to_string(MAX_SHEET_CELLS) + " cells with a value (reading sheet '" +
                  std::string(sheet_) + "')");
    if (out_.row_index.empty() || out_.row_index.back() != row) {
      if (!out_.row_index.empty() && row < out_.row_index.back()) sorted = false;
      out_.row_index.push_back(row);
      out_.row_begin.push_back(static_cast<uint32_t>(out_.values.size()));
    } else if (col <= out_.cols.back()) {
      sorted = false;
    }
    out_.cols.push_back(static_cast<uint16_t>(col));
    out_.values.push_back(v);
  }

  std::string_view part_;
  std::string_view sheet_;
  const SharedStrings& shared_;
  size_t max_cells_;
  size_t max_text_bytes_;
  SheetData& out_;
  const RowProgressFn& progress_;
  CellText text_;
  // -1 until the first row element, so an unnumbered first row becomes row 0.
  int64_t row_ = -1;
  uint32_t next_col_ = 0;
  uint32_t cell_row_ = 0, cell_col_ = 0;
  CellType type_ = CellType::Number;
  bool in_cell_ = false, in_is_ = false, has_v_ = false, has_is_ = false;
  // Depth of nested rPh elements; text is taken only at depth 0.
  int phonetic_ = 0;
};

// Orders rows and cells that came out of order; of two cells at one position the later wins,
// and a position whose last occurrence was empty is dropped.
void _normalise(SheetData& s) {
  // Needs the row_begin sentinel, which the loop below reads at r + 1.
  size_t n = s.values.size();
  std::vector<uint32_t> rows(n);
  for (size_t r = 0; r < s.row_index.size(); ++r)
    for (uint32_t k = s.row_begin[r]; k < s.row_begin[r + 1]; ++k) rows[k] = s.row_index[r];
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // A stable sort keeps arrival order among equal positions, so the last of each run is the latest
  // occurrence. With (2,1)=x, (1,0)=y and (2,1)=missing, the result is y then x then missing; x is
  // skipped as not last and missing is dropped, leaving only y.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return rows[a] != rows[b] ? rows[a] < rows[b] : s.cols[a] < s.cols[b];
  });
  SheetData out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t k = order[i];
    if (i + 1 < n && rows[order[i + 1]] == rows[k] && s.cols[order[i + 1]] == s.cols[k]) continue;
    if (s.values[k].is_missing()) continue;
    if (out.row_index.empty() || out.row_index.back() != rows[k]) {
      out.row_index.push_back(rows[k]);
      out.row_begin.push_back(static_cast<uint32_t>(out.values.size()));
    }
    out.cols.push_back(s.cols[k]);
    out.values.push_back(s.values[k]);
  }
  out.row_begin.push_back(static_cast<uint32_t>(out.values.size()));
  out.text_bytes = s.text_bytes;
  s = std::move(out);
}

}  // namespace

// A '$' is optional before the letters and before the digits. At most three letters are allowed:
// "XFD" gives 16,384, column 16,383. The row must be 1 to MAX_SHEET_ROWS with nothing after it,
// and i == size means there were no digits.
bool parse_cell_ref(std::string_view ref, uint32_t& row, uint32_t& col) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  uint32_t c = 0;
  size_t letters = 0;
  for (; i < ref.size(); ++i, ++letters) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    if (letters >= 3) return false;
    c = c * 26 + static_cast<uint32_t>(ch - 'A' + 1);
  }
  if (letters == 0 || c > MAX_SHEET_COLS) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  uint64_t r = 0;
  auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  if (res.ec != std::errc() || res.ptr != ref.data() + ref.size() || i == ref.size()) return false;
  if (r == 0 || r > MAX_SHEET_ROWS) return false;
  row = static_cast<uint32_t>(r - 1);
  col = c - 1;
  return true;
}

// Two binary searches, row then column. Both rely on the ascending order that _normalise restores.
const Value* SheetData::find(uint32_t row, uint32_t col) const {
  auto it = std::lower_bound(row_index.begin(), row_index.end(), row);
  if (it == row_index.end() || *it != row) return nullptr;
  size_t r = static_cast<size_t>(it - row_index.begin());
  auto b = cols.begin() + begin(r), e = cols.begin() + end(r);
  auto c = std::lower_bound(b, e, static_cast<uint16_t>(col));
  if (c == e || *c != col) return nullptr;
  return &values[static_cast<size_t>(c - cols.begin())];
}

// Bijective base 26: col 27 gives n = 28, so (27 % 26) = 'B', then n = 1 gives 'A', for "AB".
std::string column_letters(uint32_t col) {
  std::string out;
  for (uint64_t n = static_cast<uint64_t>(col) + 1; n > 0; n = (n - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

// The row is 1-based, so callers holding a 0-based row add one, as _fail_too_long does.
std::string cell_ref(uint32_t col, uint32_t row) {
  return column_letters(col) + std::to_string(row);
}

SheetData parse_sheet(const ZipArchive& zip, std::string_view part, std::string_view sheet,
                      const SharedStrings& shared_strings, size_t max_cells, size_t max_text_bytes,
                      const RowProgressFn& progress, SheetXmlReader xml_reader,
                      SpareThreads* spare) {
  // Reserve from the recorded entry size (a stored cell takes some 20 to 30 bytes of XML), so
  // that the cells are not moved while they grow; the size is only a hint, capped by what the
  // compressed size and the ratio limit allow and by the cell limit.
  const EntryLimits limits{SHEET_LIMIT};
  // With a recorded size of 24 MB inside both caps, 1M cells are reserved. The 16Mi and max_cells
  // caps bound the reservation whatever the archive claims.
  uint64_t plausible = std::max(zip.compressed_size(part) * limits.max_ratio, RATIO_FLOOR);
  uint64_t recorded = std::min({zip.recorded_size(part), plausible, SHEET_LIMIT});
  size_t guess = static_cast<size_t>(std::min<uint64_t>({recorded / 24, 16u << 20, max_cells}));
  SheetData data;
  // The last report comes however the parse ends, so that a display can clear itself.
  struct Done {
    uint64_t rows = 0, bytes = 0;
    const RowProgressFn& progress;
    ~Done() {
      if (progress) progress(rows, bytes, true);
    }
  } done{0, 0, progress};
  bool sorted = true;
  // A part the scanner gave up on part way is read again from its start: its reports only
  // resume past the rows already reported, so that a display never goes back.
  uint64_t reported = 0;
  // Passes on only reports past the highest row already reported. The final done call bypasses
  // this filter and always arrives.
  const RowProgressFn forward = progress
                                    ? RowProgressFn([&](uint64_t rows, uint64_t bytes, bool last) {
                                        if (rows <= reported) return;
                                        reported = rows;
                                        progress(rows, bytes, last);
                                      })
                                    : RowProgressFn();
  // One pass over the part with a fresh handler; false when the scanner declined the part or
  // the handler stopped (expat then reads it again and gives the error as it words it).
  auto parse = [&](bool scan) {
    // Each pass starts from empty data, so cells from a declined scan never mix with expat's.
    data = SheetData{};
    data.values.reserve(guess);
    data.cols.reserve(guess);
    SheetHandler h(part, sheet, shared_strings, max_cells, max_text_bytes, data, forward);
    // Copies the counts on scope exit, even when the pass throws.
    struct Count {
      const SheetHandler& h;
      Done& done;
      ~Count() { done.rows = h.rows_seen, done.bytes = h.bytes_fed(); }
    } count{h, done};
    bool whole = true;
    if (scan)
      whole = scan_entry(zip, part, limits, h, spare);
    else
      parse_entry(zip, part, limits, h);
    sorted = h.sorted;
    return whole;
  };
  bool parsed_fast = false;
  // Only WorkbookError from the scan is absorbed; expat's pass then meets the same entry and
  // raises its own error. Other exceptions propagate.
  if (xml_reader == SheetXmlReader::Scanner) {
    try {
      parsed_fast = parse(true);
    } catch (const WorkbookError&) {
      // A damaged or oversized entry: expat's pass below meets it again and reports it.
    }
  }
  if (!parsed_fast) parse(false);
  // Closes row_begin so that end(r) and _normalise work on the last row.
  data.row_begin.push_back(static_cast<uint32_t>(data.values.size()));
  // Taken before merging, so cells_parsed is the count the cell limit was held against.
  const size_t parsed = data.values.size();
  if (!sorted) _normalise(data);
  data.cells_parsed = parsed;
  // Shrinks only when spare capacity exceeds half the size, e.g. 1,600 slots for 1,000 cells. cols
  // shrinks with values.
  if (data.values.capacity() > data.values.size() + data.values.size() / 2) {
    data.values.shrink_to_fit();
    data.cols.shrink_to_fit();
  }
  return data;
}

}  // namespace vorn
