#include "io/csv_writer.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/number_text.hpp"
#include "io/file_writer.hpp"

namespace vorn {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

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

void _append_csv(std::string& out, const Table& table) {
  const size_t ncols = table.num_cols();
  out.reserve(out.size() + (table.num_rows() + 1) * (ncols * 6 + 2));
  for (size_t c = 0; c < ncols; ++c) {
    if (c) out.push_back(',');
    _append_field(out, table.name(c));
  }
  out.append(CSV_LINE_END);
  std::vector<const Value*> cols(ncols);
  for (size_t c = 0; c < ncols; ++c) cols[c] = table.col(c).cells.data();
  for (size_t r = 0; r < table.num_rows(); ++r) {
    for (size_t c = 0; c < ncols; ++c) {
      if (c) out.push_back(',');
      _append_cell(out, cols[c][r]);
    }
    out.append(CSV_LINE_END);
  }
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

namespace detail {
void write_aggregation_csv(const std::string& path, const Table& export_table) {
  write_file(path, aggregation_csv_text(export_table));
}
}  // namespace detail

}  // namespace vorn
