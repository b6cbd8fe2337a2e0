// Fuzz target: the workbook reader. Opens the bytes as a workbook, lists its sheets, reads every
// sheet as a table (whole and as a narrow block further down) and reads single cells. A reader
// that refuses the input with WorkbookError is the expected outcome for damaged files; anything
// else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "fuzz_input.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"

namespace {

constexpr std::string_view CELL_REFS[] = {"A1", "B24", "C3", "AA10",  "XFD1048576",  "A0",
                                          "",   "1A",  "A",  "ZZZZ1", "B99999999999"};

void _read_sheet(vorn::Workbook& wb, const std::string& sheet) {
  try {
    (void)wb.read_table(sheet, vorn::BlockSpec{});
    (void)wb.read_table(sheet, vorn::BlockSpec{3, 1, 4, 5});
  } catch (const vorn::WorkbookError&) {
  }
  for (std::string_view ref : CELL_REFS) {
    try {
      (void)wb.read_cell(sheet, ref);
    } catch (const vorn::WorkbookError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = vorn::fuzz::write_workbook(data, size);
  std::unique_ptr<vorn::Workbook> wb;
  try {
    wb = vorn::Workbook::open(path);
  } catch (const vorn::WorkbookError&) {
    return 0;
  }
  for (const std::string& sheet : wb->sheet_names()) _read_sheet(*wb, sheet);
  (void)wb->has_sheet("Instructions");
  try {
    (void)wb->read_table("no such sheet", vorn::BlockSpec{});
  } catch (const vorn::WorkbookError&) {
  }
  return 0;
}
