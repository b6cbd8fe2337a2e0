// The comma-separated text of a table: a header line of column names, then one line per row.
//
// Fields holding a comma, a double quote or a line break are quoted (inner quotes doubled);
// integers print as digits, reals as their shortest round-trip text with at least one decimal,
// texts unchanged and missing cells as empty fields. Lines end with the platform's terminator.
#pragma once

#include <string>

#include "core/table.hpp"

namespace vorn {

#ifdef _WIN32
inline constexpr const char* CSV_LINE_END = "\r\n";
#else
inline constexpr const char* CSV_LINE_END = "\n";
#endif

// The table as CSV text, without a byte-order mark and without a row-number column.
std::string csv_text(const Table& table);

// The aggregation file's content: the table's CSV text after a UTF-8 byte-order mark.
std::string aggregation_csv_text(const Table& export_table);

namespace detail {
// Writes the table to `path` as UTF-8 with a byte-order mark.
void write_aggregation_csv(const std::string& path, const Table& export_table);
}  // namespace detail

}  // namespace vorn
