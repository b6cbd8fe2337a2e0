#include "io/xlsx_reader.hpp"

#include <algorithm>

#include "io/xlsx_block.hpp"
#include "io/xlsx_parts.hpp"
#include "io/xlsx_sheet_parser.hpp"
#include "io/xlsx_zip.hpp"

namespace vorn {
namespace {

// A workbook read from an .xlsx file: the zip stays open and each sheet is parsed on first use.
class XlsxWorkbook : public Workbook {
 public:
  explicit XlsxWorkbook(const std::string& path)
      : zip_(path), parts_(read_workbook_parts(zip_)), sheets_(parts_.sheet_names.size()) {}

  const std::vector<std::string>& sheet_names() const override { return parts_.sheet_names; }

  Table read_table(std::string_view sheet, const BlockSpec& spec) override {
    return read_block(_sheet(sheet), spec);
  }

  Value read_cell(std::string_view sheet, std::string_view ref) override {
    uint32_t row = 0, col = 0;
    if (!parse_cell_ref(ref, row, col))
      throw WorkbookError("invalid cell reference '" + std::string(ref) + "'");
    return block_cell(_sheet(sheet), row, col);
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
      sheets_[i] = std::make_unique<SheetData>(
          parse_sheet(zip_, part, parts_.shared_strings, _progress_for(*it, part)));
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
};

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& path) {
  return std::make_unique<XlsxWorkbook>(path);
}

bool Workbook::has_sheet(std::string_view name) const {
  const auto& names = sheet_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace vorn
