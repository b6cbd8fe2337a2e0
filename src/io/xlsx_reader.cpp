#include "io/xlsx_reader.hpp"

#include <algorithm>
#include <new>

#include "io/xlsx_block.hpp"
#include "io/xlsx_parts.hpp"
#include "io/xlsx_sheet_parser.hpp"
#include "io/xlsx_zip.hpp"

namespace vorn {
namespace {

// Runs a read; running out of memory on the way is the workbook being too large.
template <typename F>
auto _bounded(std::string_view sheet, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw WorkbookError("the workbook is too large for the memory available (reading sheet '" +
                        std::string(sheet) + "')");
  }
}

// A workbook read from an .xlsx file: the zip stays open and each sheet is parsed on first use.
// The cells stored and the cells of the tables read are counted against one limit each for the
// whole workbook.
class XlsxWorkbook : public Workbook {
 public:
  explicit XlsxWorkbook(const std::string& path)
      : zip_(path), parts_(read_workbook_parts(zip_)), sheets_(parts_.sheet_names.size()) {}

  const std::vector<std::string>& sheet_names() const override { return parts_.sheet_names; }

  Table read_table(std::string_view sheet, const BlockSpec& spec) override {
    return _bounded(sheet, [&] {
      size_t spanned = 0;
      Table t = read_block(_sheet(sheet), spec, sheet, MAX_BLOCK_CELLS - block_cells_, &spanned);
      block_cells_ += spanned;
      return t;
    });
  }

  Value read_cell(std::string_view sheet, std::string_view ref) override {
    uint32_t row = 0, col = 0;
    if (!parse_cell_ref(ref, row, col))
      throw WorkbookError("invalid cell reference '" + std::string(ref) + "'");
    return _bounded(sheet, [&] { return block_cell(_sheet(sheet), row, col); });
  }

 private:
  const SheetData& _sheet(std::string_view name) {
    const auto& names = parts_.sheet_names;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) throw WorkbookError("no sheet named '" + std::string(name) + "'");
    size_t i = static_cast<size_t>(it - names.begin());
    if (!sheets_[i]) {
      const std::string& part = parts_.sheet_parts[i];
      if (part.empty()) throw WorkbookError("sheet '" + std::string(name) + "' has no part");
      auto data = std::make_unique<SheetData>(parse_sheet(
          zip_, part, name, parts_.shared_strings, MAX_SHEET_CELLS - stored_cells_,
          MAX_CELL_TEXT_BYTES - text_bytes_, _progress_for(*it, part)));
      stored_cells_ += data->values.size();
      text_bytes_ += data->text_bytes;
      sheets_[i] = std::move(data);
    }
    return *sheets_[i];
  }

  // The parser's row callback for one sheet, or none when nobody listens.
  RowProgressFn _progress_for(std::string_view name, const std::string& part) const {
    if (!progress_) return {};
    return
        [this, name, total = zip_.recorded_size(part)](uint64_t rows, uint64_t bytes, bool done) {
          progress_(SheetProgress{name, rows, bytes, total, done});
        };
  }

  ZipArchive zip_;
  WorkbookParts parts_;
  std::vector<std::unique_ptr<SheetData>> sheets_;
  // Counted over every sheet read, so that several large sheets cannot add up unbounded.
  size_t stored_cells_ = 0;  // cells holding a value in the sheets parsed
  size_t text_bytes_ = 0;    // bytes of text in those cells
  size_t block_cells_ = 0;   // cells spanned by the tables read
};

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& path) {
  try {
    return std::make_unique<XlsxWorkbook>(path);
  } catch (const std::bad_alloc&) {
    throw WorkbookError("the workbook is too large for the memory available");
  }
}

bool Workbook::has_sheet(std::string_view name) const {
  const auto& names = sheet_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace vorn
