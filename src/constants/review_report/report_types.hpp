// The review report's declarative specification and its result.
//
// A specification maps a tab key (also the sheet name) to its entries: texts (the tab title and
// description) or table specifications that say which rows and columns of the final table to
// cut out, what to call them, how to reshape them and in which order rows and columns appear.
// The result maps the same keys to texts or (description, table) pairs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace vorn {

// A small labelled table: row labels, one to three header levels, column-major cells.
struct ReportTable {
  std::vector<Value> row_labels;
  // Per column, its label at every header level (level 0 first).
  std::vector<std::vector<Value>> col_labels;
  // Per column, one cell per row.
  std::vector<std::vector<Value>> cells;

  size_t num_rows() const { return row_labels.size(); }
  size_t num_cols() const { return col_labels.size(); }
  size_t levels() const { return col_labels.empty() ? 1 : col_labels.front().size(); }
  const Value& at(size_t row, size_t col) const { return cells[col][row]; }
};

// How the values of a pivot form the columns.
enum class PivotValues : uint8_t {
  All,       // every excerpt column but the index and pivot columns, as a header level
  Sequence,  // the listed value columns, as a header level
  Single,    // one value column: no header level for the values
};

struct PivotSpec {
  std::string index;
  std::vector<std::string> columns;  // one or two
  PivotValues values_kind = PivotValues::All;
  std::vector<std::string> values;
};

// One entry of `column_order`: a header level and either its label sequence or a pair
// (sort column, label column) resolved against the excerpt.
struct ColumnOrder {
  int level = 0;
  std::vector<Value> labels;
  std::optional<std::pair<std::string, std::string>> pair;
};

struct IndexParams {
  std::string name;
  std::vector<Value> order;
  std::vector<std::pair<Value, Value>> rename;
};

// Eligibility rule: at least `min_unique` distinct values in `column`, leaving out `excluding`.
struct EnforceMin {
  std::string column;
  std::optional<int64_t> min_unique;
  std::vector<Value> excluding;
  std::string msg;
};

struct Recode {
  std::string column;
  std::vector<std::pair<Value, Value>> map;
};

// How a table entry is made: given as it stands, cut out of the final table, or cut out and
// pivoted.
enum class ReportTableType : uint8_t { HardCode, Excerpt, Pivot };
inline constexpr std::array<std::string_view, 3> REPORT_TABLE_TYPE_NAMES = {"hard-code", "excerpt",
                                                                            "pivot"};
inline std::string_view report_table_type_name(ReportTableType t) {
  return REPORT_TABLE_TYPE_NAMES[static_cast<size_t>(t)];
}

struct TableSpec {
  std::string description;
  ReportTableType type = ReportTableType::Pivot;
  ReportTable table;  // HardCode only
  // Column -> accepted texts; nullopt imposes nothing.
  std::vector<std::pair<std::string, std::optional<std::vector<Value>>>> filters;
  // Source column -> header text, or "_drop".
  std::vector<std::pair<std::string, std::string>> tab_cols;
  bool transpose = false;
  bool pivot_excerpt = false;
  // Transposed excerpt: position (an integer) -> header; pivot-excerpt: name fragment -> header.
  std::vector<std::pair<Value, std::string>> columns;
  std::optional<PivotSpec> pivot_columns;
  bool swaplevel = false;
  std::vector<ColumnOrder> column_order;
  std::optional<IndexParams> index_params;
  std::vector<Recode> recodes;
  std::vector<EnforceMin> enforce_min;
};

using SpecEntry = std::variant<std::string, TableSpec>;
using TabSpec = OrderedMap<std::string, SpecEntry>;
using ReportSpec = OrderedMap<std::string, TabSpec>;

struct ReportItem {
  std::string description;
  ReportTable table;
};

using ReportEntry = std::variant<std::string, ReportItem>;
using ReportTab = OrderedMap<std::string, ReportEntry>;
using Report = OrderedMap<std::string, ReportTab>;

inline constexpr const char* DROP_MARKER = "_drop";

}  // namespace vorn
