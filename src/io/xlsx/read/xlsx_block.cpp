#include "io/xlsx/read/xlsx_block.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>

#include "core/errors.hpp"

namespace vorn {
namespace {

const absl::flat_hash_set<TextId>& _marker_ids() {
  static const absl::flat_hash_set<TextId> ids = [] {
    absl::flat_hash_set<TextId> s;
    for (const char* m : MISSING_MARKERS) s.insert(intern_text(m));
    return s;
  }();
  return ids;
}

std::string _header_name(const Value* v, uint32_t col) {
  // Empty cells and empty texts are not stored, so any stored value is a name.
  if (!v) return "Unnamed: " + std::to_string(col);
  return v->is_text() ? v->as_text() : v->to_text();
}

// Refuses a block of `nrows` by `ncols` cells holding `held` values when it is too large.
void _check_span(std::string_view name, size_t nrows, size_t ncols, size_t held, size_t max_cells) {
  if (ncols == 0) return;
  const std::string extent =
      std::to_string(nrows) + " rows by " + std::to_string(ncols) + " columns";
  if (nrows > max_cells / ncols)
    throw WorkbookError("the sheet '" + std::string(name) + "' is too large to read (" + extent +
                        (max_cells < MAX_BLOCK_CELLS ? " after the sheets already read" : "") +
                        "; at most " + std::to_string(MAX_BLOCK_CELLS) +
                        " cells are read from a workbook)");
  const size_t span = nrows * ncols;
  if (span > BLANK_FLOOR_CELLS && span / MAX_BLANK_RATIO > held)
    throw WorkbookError("the sheet '" + std::string(name) + "' is too large to read: " + extent +
                        " of which only " + std::to_string(held) +
                        " cells hold a value (delete the blank rows and columns around the data, "
                        "or the stray values that extend it, and run again)");
}

}  // namespace

bool is_missing_marker(const Value& v) {
  return v.is_text() && _marker_ids().contains(v.id());
}

namespace detail {
std::vector<std::string> dedup_names(std::vector<std::string> names) {
  absl::flat_hash_map<std::string, long> counts;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string col = names[i];
    const std::string old = col;
    long cur = counts[col];
    while (cur > 0) {
      counts[old] = cur + 1;
      col = old + "." + std::to_string(cur);
      if (std::find(names.begin(), names.end(), col) != names.end())
        ++cur;
      else
        cur = counts[col];
    }
    names[i] = col;
    counts[col] = cur + 1;
  }
  return names;
}
}  // namespace detail

Value block_cell(const SheetData& sheet, uint32_t row, uint32_t col) {
  const Value* v = sheet.find(row, col);
  if (!v || is_missing_marker(*v)) return Value::missing();
  return *v;
}

Table read_block(const SheetData& sheet, const BlockSpec& spec, std::string_view name,
                 size_t max_cells, size_t* spanned) {
  Table table;
  if (spec.header_row < 1 || spec.first_col < 0) return table;
  const uint32_t header = static_cast<uint32_t>(spec.header_row - 1);
  // Rows the block may reach: with a row limit, those up to the header plus max_rows.
  size_t nstored = sheet.num_rows();
  const uint64_t limit = static_cast<uint64_t>(header) + static_cast<uint64_t>(spec.max_rows);
  if (spec.max_rows >= 0)
    nstored = static_cast<size_t>(
        std::upper_bound(sheet.row_index.begin(), sheet.row_index.end(), limit) -
        sheet.row_index.begin());
  if (nstored == 0 || sheet.row_index[nstored - 1] < header) return table;
  // A limited block runs to its full length, blank rows included, unless the sheet itself ends
  // earlier (its last row with a value, in any column, lies above); an unlimited one ends at the
  // last row that holds a value.
  const uint32_t last_row =
      spec.max_rows >= 0 ? static_cast<uint32_t>(std::min<uint64_t>(limit, sheet.row_index.back()))
                         : sheet.row_index[nstored - 1];

  // The sheet's used width over the rows read, the rows above the header included.
  uint32_t width = 0;
  for (size_t r = 0; r < nstored; ++r)
    width = std::max<uint32_t>(width, sheet.cols[sheet.end(r) - 1] + 1u);
  const int64_t first = spec.first_col;
  const int64_t last = spec.last_col >= 0 ? spec.last_col : static_cast<int64_t>(width) - 1;
  const size_t ncols = last >= first ? static_cast<size_t>(last - first + 1) : 0;
  const size_t nrows = last_row - header;

  // A few far-away cells of a hostile sheet must not make the table huge.
  size_t first_data = static_cast<size_t>(
      std::upper_bound(sheet.row_index.begin(), sheet.row_index.begin() + nstored, header) -
      sheet.row_index.begin());
  _check_span(name, nrows, ncols, sheet.row_begin[nstored] - sheet.row_begin[first_data],
              max_cells);
  if (spanned) *spanned = nrows * ncols;
  std::vector<std::string> names(ncols);
  for (size_t j = 0; j < ncols; ++j) {
    uint32_t c = static_cast<uint32_t>(first + static_cast<int64_t>(j));
    names[j] = _header_name(sheet.find(header, c), c);
  }
  names = detail::dedup_names(std::move(names));

  std::vector<std::vector<Value>> cells(ncols, std::vector<Value>(nrows));
  for (size_t r = first_data; r < nstored; ++r) {
    const size_t out_row = sheet.row_index[r] - header - 1;
    for (uint32_t k = sheet.begin(r); k < sheet.end(r); ++k) {
      int64_t j = static_cast<int64_t>(sheet.cols[k]) - first;
      if (j < 0) continue;
      if (j >= static_cast<int64_t>(ncols)) break;
      const Value& v = sheet.values[k];
      if (!is_missing_marker(v)) cells[static_cast<size_t>(j)][out_row] = v;
    }
  }

  if (ncols == 0) table.set_num_rows(nrows);
  for (size_t j = 0; j < ncols; ++j) {
    table.set(names[j], Column::infer(std::move(cells[j])));
  }
  return table;
}

}  // namespace vorn
