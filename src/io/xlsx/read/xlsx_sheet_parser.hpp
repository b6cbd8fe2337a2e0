// The stored cells of one worksheet, parsed from its XML part in a single streaming pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/parallel.hpp"
#include "core/value.hpp"
#include "io/xlsx/read/xlsx_parts.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace vorn {

inline constexpr uint32_t MAX_SHEET_ROWS = 1u << 20;  // 1,048,576
inline constexpr uint32_t MAX_SHEET_COLS = 1u << 14;  // 16,384 (A to XFD)
// Most cells holding a value over all the sheets read from one workbook (1.1 GiB of stored cells).
inline constexpr size_t MAX_SHEET_CELLS = 64u << 20;
// Most bytes of text the cells of the sheets read from one workbook may hold together, a shared
// string counted once for every cell that refers to it. Every text a report lists comes from a
// cell, so this also bounds the reports: a few long strings referred to from many cells cannot
// blow them up.
inline constexpr size_t MAX_CELL_TEXT_BYTES = 256u << 20;
// A parse with a progress callback reports every this many rows.
inline constexpr uint64_t PROGRESS_EVERY_ROWS = 10000;

// Cells holding a value, row by row. Rows and the cells within a row ascend; an empty cell or
// an empty text is not stored. A position given more than once (rows or cells out of order or
// repeated) holds what its last occurrence says, an empty cell included. Values are as stored:
// texts, numbers (whole numbers as integers), booleans, error texts ("#N/A"), formula cells by
// their cached result.
struct SheetData {
  std::vector<uint32_t> row_index;  // 0-based sheet row of each stored row
  std::vector<uint32_t> row_begin;  // first cell of each stored row, then one past the last
  std::vector<uint16_t> cols;       // 0-based column of each cell
  std::vector<Value> values;
  size_t text_bytes = 0;  // bytes of text held by the cells, counted per cell
  // Cells stored while parsing, before repeated positions were merged: what the cell limit of
  // the parse was held against.
  size_t cells_parsed = 0;

  size_t num_rows() const { return row_index.size(); }
  uint32_t begin(size_t r) const { return row_begin[r]; }
  uint32_t end(size_t r) const { return row_begin[r + 1]; }
  // The stored value at a 0-based position, or nullptr.
  const Value* find(uint32_t row, uint32_t col) const;
};

// Parses an A1-style reference ("B24", "$B$24") into 0-based row and column.
bool parse_cell_ref(std::string_view ref, uint32_t& row, uint32_t& col);
// The letters of a 0-based column ("A", "Z", "AA").
std::string column_letters(uint32_t col);
// The A1-style reference of a 0-based column and a 1-based sheet row ("B24").
std::string cell_ref(uint32_t col, uint32_t row);

// Told the rows parsed and the part's bytes handed to the parser so far; `done` on the last call.
using RowProgressFn = std::function<void(uint64_t rows, uint64_t bytes, bool done)>;

// How a worksheet part is tokenised: by expat alone, or by the fast scanner (io/xml/xml_scan.hpp)
// with expat reading again any part the scanner declines or that fails (so that every error,
// limits included, is worded as before). Both give the same cells and errors; the scanner is
// the default, expat alone stays for comparison.
enum class SheetXmlReader : uint8_t { Expat, Scanner };
inline constexpr SheetXmlReader DEFAULT_SHEET_XML_READER = SheetXmlReader::Scanner;

// Reads the worksheet part of the named sheet. Cells without a reference follow the previous
// cell of their row, rows without a number follow the previous row. Throws WorkbookError for a
// broken part, a shared-string index out of range, a text longer than MAX_CELL_CHARS (naming
// the sheet and cell), more than `max_cells` cells holding a value or more than
// `max_text_bytes` bytes of text in its cells. `progress`, when given, is called every
// PROGRESS_EVERY_ROWS rows and once more when the parse ends, however it ends. With `spare`,
// the scanner's part may be inflated ahead on a spare thread.
SheetData parse_sheet(const ZipArchive& zip, std::string_view part, std::string_view sheet,
                      const SharedStrings& shared_strings, size_t max_cells = MAX_SHEET_CELLS,
                      size_t max_text_bytes = MAX_CELL_TEXT_BYTES,
                      const RowProgressFn& progress = {},
                      SheetXmlReader xml_reader = DEFAULT_SHEET_XML_READER,
                      SpareThreads* spare = nullptr);

}  // namespace vorn
