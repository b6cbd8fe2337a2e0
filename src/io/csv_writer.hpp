// The comma-separated text of a table: a header line of column names, then one line per row.
//
// Fields holding a comma, a double quote or a line break are quoted (inner quotes doubled);
// integers print as digits, reals as their shortest round-trip text with at least one decimal,
// texts unchanged and missing cells as empty fields. Lines end with the platform's terminator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/table.hpp"
#include "platform/line_end.hpp"

namespace vorn {

inline constexpr const char* CSV_LINE_END = NATIVE_LINE_END;

// One column of a file, read where it lies rather than copied into a table of its own: its
// name, an optional first cell of its own (a label row above the data), then the cells of
// `cells`, or `fill` on every data row when `cells` is null. The label row is written when any
// column has a first cell (an empty field for a column without one).
struct CsvColumn {
  std::string name;
  std::optional<Value> first;
  const Column* cells = nullptr;
  Value fill;
};

// The table as CSV text, without a byte-order mark and without a row-number column.
std::string csv_text(const Table& table);

// The aggregation file's content: the table's CSV text after a UTF-8 byte-order mark.
std::string aggregation_csv_text(const Table& export_table);
// The same from columns with `data_rows` data rows each (every `cells` holds that many).
std::string aggregation_csv_text(const std::vector<CsvColumn>& columns, size_t data_rows);
// Part `part` of `parts` of that content, for making the parts at once: the parts end to end are
// the whole content. The first holds the byte-order mark and the header lines; each holds a run
// of about data_rows / parts rows.
std::string aggregation_csv_part(const std::vector<CsvColumn>& columns, size_t data_rows,
                                 size_t part, size_t parts);

namespace detail {
// Writes the table to `path` as UTF-8 with a byte-order mark.
void write_aggregation_csv(const std::string& path, const Table& export_table);
}  // namespace detail

}  // namespace vorn
