// Reading an .xlsx workbook: sheet names, single cells and blocks of a sheet read by header row.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/table.hpp"
#include "core/value.hpp"
#include "io/xlsx/read/sheet_block.hpp"

namespace vorn {

// How far the parse of one sheet has come, for a progress display.
struct SheetProgress {
  std::string_view sheet;
  uint64_t rows = 0;         // sheet rows parsed so far
  uint64_t bytes_read = 0;   // bytes of the sheet's XML part handed to the parser so far
  uint64_t bytes_total = 0;  // the part's recorded size; 0 when the archive does not say
  bool done = false;         // the parse has ended (finished or failed): the last call
};
using ProgressFn = std::function<void(const SheetProgress&)>;

class Workbook {
 public:
  // Opens a workbook file; throws WorkbookError with the reason when it is not a usable workbook.
  static std::unique_ptr<Workbook> open(const std::string& path);
  virtual ~Workbook() = default;

  virtual const std::vector<std::string>& sheet_names() const = 0;
  bool has_sheet(std::string_view name) const;

  // A block of a sheet as a table, with the reading rules: names from the header row ("Unnamed: N"
  // for blank names, ".1", ".2" suffixes for repeats), missing-value markers and empty cells as
  // missing, blank rows kept up to the last row with a value, numeric columns typed Int or Real,
  // other columns kept as read (Object). Throws WorkbookError when the sheet cannot be read.
  virtual Table read_table(std::string_view sheet, const BlockSpec& spec) = 0;

  // The blocks of several sheets under one BlockSpec, as read_table would read them one after
  // the other in this order (the same tables, limits and errors), on up to `threads` threads.
  // The cells parsed for a sheet are not kept once its table is built: reading it again parses
  // it again. Reading stops at the first sheet that fails: `tables` holds the tables before it
  // and `error` what reading it threw.
  struct SheetTables {
    std::vector<Table> tables;
    std::exception_ptr error;
  };
  virtual SheetTables read_tables(const std::vector<std::string>& sheets, const BlockSpec& spec,
                                  size_t threads);

  // One cell's stored value by its A1 reference ("B24"); missing when empty or beyond the sheet.
  // Throws WorkbookError when the sheet cannot be read.
  virtual Value read_cell(std::string_view sheet, std::string_view ref) = 0;
  // The same cell as stored, without the missing-value markers read as missing: a cell holding
  // the text NA gives that text. By default the value read_cell gives.
  virtual Value read_stored_cell(std::string_view sheet, std::string_view ref) {
    return read_cell(sheet, ref);
  }

  // Called while a sheet is parsed (every ten thousand rows, then once with `done`); it must
  // not throw. Workbooks that parse nothing never call it. Sheets read together by read_tables
  // report one call at a time, interleaved.
  void set_progress(ProgressFn fn) { progress_ = std::move(fn); }

 protected:
  ProgressFn progress_;
};

}  // namespace vorn
