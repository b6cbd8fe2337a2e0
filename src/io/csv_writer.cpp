#include "io/csv_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/number_text.hpp"
#include "io/file_writer.hpp"

namespace vorn {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view LINE_END = CSV_LINE_END;

void _append_field(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(s);
    return;
  }
  out.push_back('"');
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void _append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A cell's field text, made from scratch.
void _append_cell(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
      return;
    case Value::Kind::Int:
      _append_int(out, v.as_int());
      return;
    case Value::Kind::Real: {
      double d = v.as_real();
      // Whole numbers of ordinary size: digits and ".0" without the general formatter.
      if (d == std::trunc(d) && std::abs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
        _append_int(out, static_cast<int64_t>(d));
        out.append(".0");
      } else {
        out.append(format_real(d));
      }
      return;
    }
    case Value::Kind::Text:
      _append_field(out, v.as_text());
      return;
    default:
      _append_field(out, v.to_text());
      return;
  }
}

// Fields up to this long are copied as one fixed-size move (most are a few characters); the
// buffers they are copied from and into carry this much slack so the move never leaves them.
constexpr size_t SHORT_FIELD = 16;

// Copies a field of `n` bytes; a short one as a fixed-size move of SHORT_FIELD bytes, which the
// buffers on both sides leave room for.
inline void _copy_field(char* to, const char* from, size_t n) {
  if (n <= SHORT_FIELD)
    std::memcpy(to, from, SHORT_FIELD);
  else
    std::memcpy(to, from, n);
}

// The field texts a column made last, by cell: the file's columns repeat a few values (codes,
// labels, status numbers) down thousands of rows, so most cells reuse a text made once instead
// of formatting, quoting or looking up their value again.
class FieldMemo {
 public:
  // The field text of `v` (empty for a missing cell), good until the next call. At least
  // SHORT_FIELD bytes can be read from its start.
  std::string_view field(const Value& v) {
    if (v.is_int()) {
      // Counts and codes, most cells of the file: their texts are made once for all columns.
      const uint64_t at = static_cast<uint64_t>(v.as_int() - SMALL_INT_MIN);
      if (at < SMALL_INTS) return _small_int(at);
    }
    if (v.is_missing()) return {NO_TEXT, 0};
    const uint64_t bits = _payload(v);
    const auto kind = static_cast<uint8_t>(v.kind());
    Slot& slot = slots_[_slot_of(bits, kind)];
    if (slot.kind != kind || slot.bits != bits) {
      slot.text.clear();
      _append_cell(slot.text, v);
      slot.kind = kind;
      slot.bits = bits;
      // The text is kept with SHORT_FIELD bytes of slack after it.
      slot.size = slot.text.size();
      slot.text.append(SHORT_FIELD, '\0');
    }
    return {slot.text.data(), slot.size};
  }

 private:
  static constexpr int64_t SMALL_INT_MIN = -128;
  static constexpr size_t SMALL_INTS = 2048;

  // The text of the integer SMALL_INT_MIN + at, with SHORT_FIELD bytes readable.
  static std::string_view _small_int(uint64_t at) {
    struct Texts {
      std::array<std::array<char, SHORT_FIELD>, SMALL_INTS> text{};
      std::array<uint8_t, SMALL_INTS> size{};
      Texts() {
        for (size_t k = 0; k < SMALL_INTS; ++k) {
          const int64_t v = SMALL_INT_MIN + static_cast<int64_t>(k);
          auto r = std::to_chars(text[k].data(), text[k].data() + SHORT_FIELD, v);
          size[k] = static_cast<uint8_t>(r.ptr - text[k].data());
        }
      }
    };
    static const Texts texts;
    return {texts.text[at].data(), texts.size[at]};
  }

  static constexpr size_t SLOTS = 16;
  // No cell has this kind: an empty slot never matches.
  static constexpr uint8_t NO_KIND = 0xFF;
  static constexpr char NO_TEXT[SHORT_FIELD] = {};

  struct Slot {
    uint8_t kind = NO_KIND;
    uint64_t bits = 0;
    size_t size = 0;
    std::string text;
  };

  // What tells two cells of one kind apart: the integer, the real's bits or the interned id.
  static uint64_t _payload(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Int:
        return static_cast<uint64_t>(v.as_int());
      case Value::Kind::Real:
        return std::bit_cast<uint64_t>(v.as_real());
      case Value::Kind::Bool:
        return v.as_bool() ? 1 : 0;
      default:
        return v.id();
    }
  }

  static size_t _slot_of(uint64_t bits, uint8_t kind) {
    return static_cast<size_t>(((bits ^ kind) * 0x9E3779B97F4A7C15ull) >> 60) % SLOTS;
  }

  std::array<Slot, SLOTS> slots_;
};

// One column of the file as a block of rows is written: where its cells come from, the texts
// it made last, and the block's fields, end to end (`used` bytes of `text`, with at least
// SHORT_FIELD bytes after them), with where each ends.
struct Source {
  const Column* cells;
  const Value* fill;
  FieldMemo memo;
  std::string text;
  size_t used = 0;
  std::vector<uint32_t> ends;
};

// Rows are written a block at a time: each column's fields for the block are made first,
// reading the column's cells in order (one column at a time streams through memory, where a
// row at a time would touch every column's cells at once), then the rows are put together from
// those fields.
constexpr size_t BLOCK_ROWS = 256;

void _make_fields(Source& s, size_t from, size_t to) {
  const size_t n = to - from;
  s.ends.resize(n);
  if (s.text.size() < (n + 1) * SHORT_FIELD) s.text.resize((n + 1) * SHORT_FIELD);
  const Value* cells = s.cells ? s.cells->cells().data() + from : nullptr;
  char* text = s.text.data();
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view f = s.memo.field(cells ? cells[i] : *s.fill);
    if (used + f.size() + SHORT_FIELD > s.text.size()) {
      s.text.resize(2 * (used + f.size() + SHORT_FIELD));
      text = s.text.data();
    }
    _copy_field(text + used, f.data(), f.size());
    used += f.size();
    s.ends[i] = static_cast<uint32_t>(used);
  }
  s.used = used;
}

void _append_block(std::string& out, std::vector<Source>& sources, size_t from, size_t to) {
  size_t size = (to - from) * (sources.size() - 1 + LINE_END.size());
  for (Source& s : sources) {
    _make_fields(s, from, to);
    size += s.used;
  }
  const size_t at = out.size();
  out.resize(at + size + SHORT_FIELD);
  char* p = out.data() + at;
  for (size_t i = 0; i < to - from; ++i) {
    for (size_t c = 0; c < sources.size(); ++c) {
      if (c) *p++ = ',';
      const Source& s = sources[c];
      const uint32_t begin = i ? s.ends[i - 1] : 0;
      const size_t n = s.ends[i] - begin;
      _copy_field(p, s.text.data() + begin, n);
      p += n;
    }
    std::memcpy(p, LINE_END.data(), LINE_END.size());
    p += LINE_END.size();
  }
  out.resize(at + size);
}

void _append_head(std::string& out, const std::vector<CsvColumn>& columns) {
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) out.push_back(',');
    _append_field(out, columns[c].name);
  }
  out.append(LINE_END);
  if (std::any_of(columns.begin(), columns.end(),
                  [](const CsvColumn& c) { return c.first.has_value(); })) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) out.push_back(',');
      if (columns[c].first) _append_cell(out, *columns[c].first);
    }
    out.append(LINE_END);
  }
}

// The data rows [from, to) of the columns.
void _append_rows(std::string& out, const std::vector<CsvColumn>& columns, size_t from_row,
                  size_t to_row) {
  if (columns.empty()) {
    for (size_t r = from_row; r < to_row; ++r) out.append(LINE_END);
    return;
  }
  std::vector<Source> sources;
  sources.reserve(columns.size());
  for (const CsvColumn& c : columns) sources.push_back({c.cells, &c.fill, {}, {}, 0, {}});
  const size_t before = out.size();
  for (size_t from = from_row; from < to_row; from += BLOCK_ROWS) {
    const size_t to = std::min(to_row, from + BLOCK_ROWS);
    _append_block(out, sources, from, to);
    // The first block gives the size of the whole text, reserved once (an eighth more, for
    // rows longer than the first ones) so the buffer is not copied as it grows.
    if (from == from_row && to < to_row) {
      const size_t per_row = (out.size() - before) / (to - from) + 1;
      out.reserve(out.size() + per_row * (to_row - to) / 8 * 9);
    }
  }
}

void _append_csv(std::string& out, const std::vector<CsvColumn>& columns, size_t data_rows) {
  _append_head(out, columns);
  _append_rows(out, columns, 0, data_rows);
}

void _append_csv(std::string& out, const Table& table) {
  std::vector<CsvColumn> columns;
  columns.reserve(table.num_cols());
  for (size_t c = 0; c < table.num_cols(); ++c)
    columns.push_back({table.name(c), std::nullopt, &table.col(c), Value()});
  _append_csv(out, columns, table.num_rows());
}

}  // namespace

std::string csv_text(const Table& table) {
  std::string out;
  _append_csv(out, table);
  return out;
}

std::string aggregation_csv_text(const Table& export_table) {
  std::string content(UTF8_BOM);
  _append_csv(content, export_table);
  return content;
}

std::string aggregation_csv_text(const std::vector<CsvColumn>& columns, size_t data_rows) {
  std::string content(UTF8_BOM);
  _append_csv(content, columns, data_rows);
  return content;
}

std::string aggregation_csv_part(const std::vector<CsvColumn>& columns, size_t data_rows,
                                 size_t part, size_t parts) {
  std::string content;
  if (part == 0) {
    content = UTF8_BOM;
    _append_head(content, columns);
  }
  _append_rows(content, columns, data_rows * part / parts, data_rows * (part + 1) / parts);
  return content;
}

namespace detail {
void write_aggregation_csv(const std::string& path, const Table& export_table) {
  write_file(path, aggregation_csv_text(export_table));
}
}  // namespace detail

}  // namespace vorn
