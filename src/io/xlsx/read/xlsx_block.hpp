// Reading a block of a parsed sheet as a table, and single cells, with the reading rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/table.hpp"
#include "io/xlsx/read/sheet_block.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"

namespace vorn {

// Most cells the blocks read from one workbook may span together (rows times columns, blanks
// included): 1 GiB of values.
inline constexpr size_t MAX_BLOCK_CELLS = 64u << 20;
// A block spanning more cells than this must hold a value in at least one of every
// MAX_BLANK_RATIO of them: blank cells are materialised in the table, so a few values spread
// over a huge range must not cost gigabytes.
inline constexpr size_t BLANK_FLOOR_CELLS = 8u << 20;
inline constexpr size_t MAX_BLANK_RATIO = 16;

// The texts that read as a missing cell.
inline constexpr const char* MISSING_MARKERS[] = {
    "",     "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
    "<NA>", "N/A",  "NA",       "NULL", "NaN",     "None",     "n/a",  "nan",  "null"};

// True for a text cell whose whole text is a missing-value marker (never for a number).
bool is_missing_marker(const Value& v);

namespace detail {
// Column names made unique the way a dataframe reader does: a repeated name gets ".1", ".2", ...
// skipping suffixed names already taken.
std::vector<std::string> dedup_names(std::vector<std::string> names);
}  // namespace detail

// The block of the sheet under BlockSpec: header names, data rows down to the last row that
// holds a value (with a row limit: the limit's rows, blank ones included, unless the sheet's
// last row with a value lies above them), markers and empty cells missing, columns typed (see
// Workbook::read_table).
// A sheet that ends before its header row gives a table without columns or rows. Throws
// WorkbookError naming the sheet when the block would span more than `max_cells` cells, or more
// than BLANK_FLOOR_CELLS cells of which fewer than one in MAX_BLANK_RATIO holds a value.
// `spanned`, when given, receives the cells the block spans.
Table read_block(const SheetData& sheet, const BlockSpec& spec, std::string_view name = "",
                 size_t max_cells = MAX_BLOCK_CELLS, size_t* spanned = nullptr);

// One cell's value with the marker rule applied; missing when empty or not stored.
Value block_cell(const SheetData& sheet, uint32_t row, uint32_t col);

}  // namespace vorn
