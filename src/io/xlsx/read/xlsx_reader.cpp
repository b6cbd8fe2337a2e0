#include "io/xlsx/read/xlsx_reader.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "core/parallel.hpp"
#include "io/xlsx/read/xlsx_block.hpp"
#include "io/xlsx/read/xlsx_parts.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/zip/xlsx_zip.hpp"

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
      : zip_(path),
        parts_(read_workbook_parts(zip_)),
        sheets_(parts_.sheet_names.size()),
        counted_(parts_.sheet_names.size()) {}

  const std::vector<std::string>& sheet_names() const override { return parts_.sheet_names; }

  Table read_table(std::string_view sheet, const BlockSpec& spec) override {
    return _bounded(sheet, [&] {
      size_t spanned = 0;
      Table t = read_block(_sheet(sheet), spec, sheet, MAX_BLOCK_CELLS - block_cells_, &spanned);
      block_cells_ += spanned;
      return t;
    });
  }

  SheetTables read_tables(const std::vector<std::string>& sheets, const BlockSpec& spec,
                          size_t threads) override {
    SheetTables out;
    std::vector<Attempt> attempts(sheets.size());
    // Threads the sheets' reads leave idle inflate a large sheet ahead of its parser: those the
    // sheets never take, and each one whose thread has no sheet left to read.
    SpareThreads spare(threads > sheets.size() ? threads - sheets.size() : 0);
    if (threads > 1 && sheets.size() > 1) {
      // Every sheet is read as if it came first, all at once; a sheet is then taken in order
      // when what it used fits what a one-by-one read would have left it. Anything else (a
      // failure, a limit crossed by the sheets together) is read again one by one, so that it
      // fails exactly as a one-by-one read would.
      std::vector<Budget> start;
      for (const std::string& sheet : sheets) start.push_back(_budget(sheet));
      std::mutex progress_lock;
      std::atomic<size_t> started{0};
      run_parallel(sheets.size(), threads, [&](size_t i) {
        ++started;
        attempts[i] = _attempt(sheets[i], spec, start[i], &progress_lock, &spare);
        if (started.load() == sheets.size()) spare.give_back();
      });
    }
    // One by one, every thread but this one is spare.
    SpareThreads one_by_one(threads > 1 ? threads - 1 : 0);
    for (size_t i = 0; i < sheets.size(); ++i) {
      Attempt& a = attempts[i];
      if (!a.done || a.error || !_fits(a, _budget(sheets[i])))
        a = _attempt(sheets[i], spec, _budget(sheets[i]), nullptr, &one_by_one);
      if (a.error) {
        out.error = a.error;
        break;
      }
      _count(_sheet_index(sheets[i]), a.stored_cells, a.text_bytes);
      block_cells_ += a.spanned;
      out.tables.push_back(std::move(a.table));
    }
    return out;
  }

  Value read_cell(std::string_view sheet, std::string_view ref) override {
    return _read_cell(sheet, ref, true);
  }
  Value read_stored_cell(std::string_view sheet, std::string_view ref) override {
    return _read_cell(sheet, ref, false);
  }

 private:
  // One cell by its reference, with or without the marker rule.
  Value _read_cell(std::string_view sheet, std::string_view ref, bool markers) {
    uint32_t row = 0, col = 0;
    if (!parse_cell_ref(ref, row, col))
      throw WorkbookError("invalid cell reference '" + std::string(ref) + "'");
    return _bounded(sheet, [&] {
      const SheetData& data = _sheet(sheet);
      if (markers) return block_cell(data, row, col);
      const Value* v = data.find(row, col);
      return v ? *v : Value::missing();
    });
  }

  const SheetData& _sheet(std::string_view name) {
    size_t i = _sheet_index(name);
    if (!sheets_[i]) {
      const std::string& part = _sheet_part(i, name);
      const Budget b = _budget(name);
      auto data = std::make_unique<SheetData>(
          parse_sheet(zip_, part, name, parts_.shared_strings, b.cells, b.text_bytes,
                      _progress_for(parts_.sheet_names[i], part)));
      _count(i, data->values.size(), data->text_bytes);
      sheets_[i] = std::move(data);
    }
    return *sheets_[i];
  }

  // The parser's row callback for one sheet, or none when nobody listens; with `lock`, the
  // calls of sheets parsed at once take turns.
  RowProgressFn _progress_for(std::string_view name, const std::string& part,
                              std::mutex* lock = nullptr) const {
    if (!progress_) return {};
    return [this, name, lock, total = zip_.recorded_size(part)](uint64_t rows, uint64_t bytes,
                                                                bool done) {
      std::unique_lock<std::mutex> hold;
      if (lock) hold = std::unique_lock(*lock);
      progress_(SheetProgress{name, rows, bytes, total, done});
    };
  }

  // What the workbook-wide limits leave for the next sheet.
  struct Budget {
    size_t cells, text_bytes, block_cells;
  };
  // A sheet whose cells were counted before (read by read_tables, whose parsed cells are not
  // kept) is parsed again under the budget it had then and not counted twice, as if it had been
  // kept.
  Budget _budget(std::string_view sheet) const {
    auto it = std::find(parts_.sheet_names.begin(), parts_.sheet_names.end(), sheet);
    Counted c;
    if (it != parts_.sheet_names.end())
      c = counted_[static_cast<size_t>(it - parts_.sheet_names.begin())];
    return {MAX_SHEET_CELLS - stored_cells_ + c.cells, MAX_CELL_TEXT_BYTES - text_bytes_ + c.text,
            MAX_BLOCK_CELLS - block_cells_};
  }

  // Counts a parsed sheet's cells against the workbook's limits, once per sheet.
  void _count(size_t i, size_t cells, size_t text) {
    if (counted_[i].done) return;
    counted_[i] = {true, cells, text};
    stored_cells_ += cells;
    text_bytes_ += text;
  }

  // One sheet's block read without keeping its parsed cells, and what it counted.
  struct Attempt {
    bool done = false;
    std::exception_ptr error;
    Table table;
    size_t cells_parsed = 0;  // what the parse's cell limit was held against
    size_t stored_cells = 0, text_bytes = 0, spanned = 0;
  };

  // Whether a read under a larger budget went the way a read under `b` would have gone.
  static bool _fits(const Attempt& a, const Budget& b) {
    return a.cells_parsed <= b.cells && a.text_bytes <= b.text_bytes && a.spanned <= b.block_cells;
  }

  // Reads one sheet's block under the budget `b`, parsing the sheet unless its cells are kept
  // from an earlier read_table or read_cell. Touches no member but the zip (which takes turns),
  // so several may run at once.
  Attempt _attempt(std::string_view sheet, const BlockSpec& spec, const Budget& b,
                   std::mutex* progress_lock = nullptr, SpareThreads* spare = nullptr) const {
    Attempt a;
    a.done = true;
    try {
      _bounded(sheet, [&] {
        size_t i = _sheet_index(sheet);
        const SheetData* data = sheets_[i].get();
        SheetData parsed;
        if (!data) {
          const std::string& part = _sheet_part(i, sheet);
          parsed = parse_sheet(zip_, part, sheet, parts_.shared_strings, b.cells, b.text_bytes,
                               _progress_for(parts_.sheet_names[i], part, progress_lock),
                               DEFAULT_SHEET_XML_READER, spare);
          a.cells_parsed = parsed.cells_parsed;
          a.stored_cells = parsed.values.size();
          a.text_bytes = parsed.text_bytes;
          data = &parsed;
        }
        a.table = read_block(*data, spec, sheet, b.block_cells, &a.spanned);
      });
    } catch (...) {
      a.error = std::current_exception();
      a.table = Table();
    }
    return a;
  }

  size_t _sheet_index(std::string_view name) const {
    const auto& names = parts_.sheet_names;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) throw WorkbookError("no sheet named '" + std::string(name) + "'");
    return static_cast<size_t>(it - names.begin());
  }

  const std::string& _sheet_part(size_t i, std::string_view name) const {
    const std::string& part = parts_.sheet_parts[i];
    if (part.empty()) throw WorkbookError("sheet '" + std::string(name) + "' has no part");
    return part;
  }

  ZipArchive zip_;
  WorkbookParts parts_;
  std::vector<std::unique_ptr<SheetData>> sheets_;
  // Counted over every sheet read, so that several large sheets cannot add up unbounded.
  struct Counted {
    bool done = false;
    size_t cells = 0, text = 0;
  };
  std::vector<Counted> counted_;  // per sheet: what its parse counted, once parsed
  size_t stored_cells_ = 0;       // cells holding a value in the sheets parsed
  size_t text_bytes_ = 0;         // bytes of text in those cells
  size_t block_cells_ = 0;        // cells spanned by the tables read
};

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& path) {
  try {
    return std::make_unique<XlsxWorkbook>(path);
  } catch (const std::bad_alloc&) {
    throw WorkbookError("the workbook is too large for the memory available");
  }
}

Workbook::SheetTables Workbook::read_tables(const std::vector<std::string>& sheets,
                                            const BlockSpec& spec, size_t) {
  SheetTables out;
  for (const std::string& sheet : sheets) {
    try {
      out.tables.push_back(read_table(sheet, spec));
    } catch (...) {
      out.error = std::current_exception();
      break;
    }
  }
  return out;
}

bool Workbook::has_sheet(std::string_view name) const {
  const auto& names = sheet_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace vorn
