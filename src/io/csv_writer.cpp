#include "io/csv_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/number_text.hpp"
#include "io/file_writer.hpp"

namespace vorn {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view LINE_END = CSV_LINE_END;
// Rows measured before the whole file's size is estimated and reserved.
constexpr size_t SAMPLE_ROWS = 64;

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

// The field texts a column made last, by cell: the file's columns repeat a few values (codes,
// labels, status numbers) down thousands of rows, so most cells reuse a text made once instead
// of formatting, quoting or looking up their value again.
class _FieldMemo {
 public:
  void append(std::string& out, const Value& v) {
    if (v.is_missing()) return;
    const uint64_t bits = _payload(v);
    const auto kind = static_cast<uint8_t>(v.kind());
    Slot& slot = slots_[_slot_of(bits, kind)];
    if (slot.kind != kind || slot.bits != bits) {
      slot.text.clear();
      _append_cell(slot.text, v);
      slot.kind = kind;
      slot.bits = bits;
    }
    out.append(slot.text);
  }

 private:
  static constexpr size_t SLOTS = 16;
  // No cell has this kind: an empty slot never matches.
  static constexpr uint8_t NO_KIND = 0xFF;

  struct Slot {
    uint8_t kind = NO_KIND;
    uint64_t bits = 0;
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

// The file's columns as the rows are written: where each cell comes from, and the texts the
// column made last.
struct _Source {
  const Column* cells;
  const Value* fill;
  _FieldMemo memo;
};

void _append_row(std::string& out, std::vector<_Source>& sources, size_t r) {
  for (size_t c = 0; c < sources.size(); ++c) {
    if (c) out.push_back(',');
    _Source& s = sources[c];
    s.memo.append(out, s.cells ? (*s.cells)[r] : *s.fill);
  }
  out.append(LINE_END);
}

void _append_csv(std::string& out, const std::vector<CsvColumn>& columns, size_t data_rows) {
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
  std::vector<_Source> sources;
  sources.reserve(columns.size());
  for (const CsvColumn& c : columns) sources.push_back({c.cells, &c.fill, {}});
  // The first rows give the size of the whole text, reserved once (an eighth more, for rows
  // longer than the first ones) so the buffer is not copied as it grows.
  const size_t sample = std::min(data_rows, SAMPLE_ROWS);
  const size_t before = out.size();
  for (size_t r = 0; r < sample; ++r) _append_row(out, sources, r);
  if (sample > 0 && data_rows > sample) {
    const size_t per_row = (out.size() - before) / sample + 1;
    out.reserve(out.size() + per_row * (data_rows - sample) / 8 * 9);
  }
  for (size_t r = sample; r < data_rows; ++r) _append_row(out, sources, r);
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

namespace detail {
void write_aggregation_csv(const std::string& path, const Table& export_table) {
  write_file(path, aggregation_csv_text(export_table));
}
}  // namespace detail

}  // namespace vorn
