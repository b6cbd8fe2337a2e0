// The reader's choice of block: which rows and columns of a sheet become a table. Apart from the
// workbook reader so that the block reading beneath the reader needs only this.
#pragma once

namespace vorn {

// Which block of a sheet to read as a table.
struct BlockSpec {
  int header_row = 1;  // 1-based sheet row holding the column names
  int first_col = 0;   // 0-based first column (0 = A)
  int last_col = -1;   // 0-based last column, inclusive; -1: up to the last column holding a value
  long max_rows =
      -1;  // data rows after the header to read at most; -1: to the last row with a value
};

}  // namespace vorn
