#include "pre_processing/load_transform.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <utility>

#include "core/parallel.hpp"
#include "core/stage_error.hpp"
#include "validators/schema_validator.hpp"

namespace vorn {
namespace {

const int HEADER_ROW = 4;
const size_t KEY_SUFFIX_LENGTH = 5;

bool _has_sheet(const Workbook& workbook, const std::string& sheet) {
  const auto& names = workbook.sheet_names();
  return std::find(names.begin(), names.end(), sheet) != names.end();
}

// The exact content of a cell besides its kind: a real by its bits (so 0.0 and -0.0 differ), a
// text or tuple by its interned id.
uint64_t _payload(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Bool:
      return static_cast<uint64_t>(v.as_int());
    case Value::Kind::Real:
      return std::bit_cast<uint64_t>(v.as_real());
    case Value::Kind::Text:
    case Value::Kind::Tuple:
      return v.id();
    default:
      return 0;
  }
}

// Where the table read under `block` lies on its sheet: the reader keeps blank rows and places
// cells by their column, so table row i is sheet row header_row + 1 + i.
SheetGeometry _geometry(const std::string& sheet, const BlockSpec& block, const Table& df) {
  return {sheet, static_cast<uint32_t>(block.header_row), static_cast<uint32_t>(block.first_col),
          df.names()};
}

std::string _not_found(const std::string& sheet) {
  return "Could not find '" + sheet + "' in the data template.";
}

}  // namespace

std::string cohort_sheet(const std::string& key) {
  return std::string(COHORT_SHEET_PREFIX) + key;
}

namespace detail {
std::string cohort_dataset(const std::string& key) {
  // Characters, not bytes: step back over whole UTF-8 sequences.
  size_t end = key.size();
  for (size_t n = 0; n < KEY_SUFFIX_LENGTH && end > 0; ++n) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80) --end;
  }
  return key.substr(0, end);
}
}  // namespace detail

bool cohort_sheet_has_rows(Workbook& workbook, const std::string& key) {
  try {
    return !verify_includes_data(
        workbook.read_table(cohort_sheet(key), BlockSpec{HEADER_ROW, 0, -1, -1}));
  } catch (const WorkbookError&) {
    return false;
  }
}

namespace detail {
void check_cohort_sheets(const Workbook& workbook, const std::vector<std::string>& tab_list,
                         const Codebook& codebook, const std::string& year) {
  for (const std::string& key : tab_list) {
    std::string sheet = cohort_sheet(key);
    if (!_has_sheet(workbook, sheet)) throw StageError(_not_found(sheet));
    if (!codebook.contains(detail::cohort_dataset(key)))
      throw StageError("The worksheet '" + sheet + "' is not part of the " + year +
                       " data collection.");
  }
}

Table apply_type_registry(Table df, const std::string& tab, const TypeRegistry& registry) {
  auto entry = registry.find(tab);
  if (entry == registry.end()) return df;
  for (const auto& [name, convert] : entry->second) {
    if (!df.has(name)) continue;
    Column& col = df.col(name);
    std::vector<Value> cells = col.take_cells();
    // A conversion depends on the cell alone, and a column repeats few distinct cells: each
    // distinct cell is converted once.
    absl::flat_hash_map<std::pair<uint8_t, uint64_t>, Value> converted;
    for (Value& v : cells) {
      auto [it, fresh] = converted.try_emplace({static_cast<uint8_t>(v.kind()), _payload(v)});
      if (fresh) it->second = convert(v);
      v = it->second;
    }
    col = Column::infer(std::move(cells));
  }
  return df;
}
}  // namespace detail

LoadedDatasets load_datasets(Workbook& file, const std::vector<std::string>& tab_list,
                             const Codebook& codebook, const std::string& year,
                             const TypeRegistry& types, size_t threads) {
  detail::check_cohort_sheets(file, tab_list, codebook, year);
  const BlockSpec block{HEADER_ROW, 0, -1, -1};
  std::vector<std::string> sheets;
  for (const std::string& key : tab_list) sheets.push_back(cohort_sheet(key));
  Workbook::SheetTables read = file.read_tables(sheets, block, threads);

  // The sheets are checked independently, then taken in cohort-key order; the first failure in
  // that order, of a check or of a read, is the one a sheet-by-sheet load would have met.
  std::vector<WorksheetCheck> checks(read.tables.size());
  std::vector<SheetFindings> located(read.tables.size());
  std::vector<std::exception_ptr> failed = run_parallel(read.tables.size(), threads, [&](size_t i) {
    std::string dataset = detail::cohort_dataset(tab_list[i]);
    located[i] = SheetFindings{dataset, _geometry(sheets[i], block, read.tables[i]), {}};
    Table df = detail::apply_type_registry(std::move(read.tables[i]), dataset, types);
    bool empty_df = verify_includes_data(df);
    checks[i] =
        check_worksheet_schema_and_values(std::move(df), codebook.find(dataset)->second, empty_df);
  });
  LoadedDatasets out;
  for (size_t i = 0; i < checks.size(); ++i) {
    if (failed[i]) std::rethrow_exception(failed[i]);
    std::string dataset = detail::cohort_dataset(tab_list[i]);
    for (ReviewRow& row : checks[i].rows) {
      row.dataset = dataset;
      out.review_file.push_back(std::move(row));
    }
    out.blank_status.insert_or_assign(dataset, std::move(checks[i].blank_fill));
    out.raw_lookup.insert_or_assign(dataset, std::move(checks[i].validated));
    located[i].values = std::move(checks[i].findings);
    out.findings.push_back(std::move(located[i]));
  }
  if (read.error) std::rethrow_exception(read.error);
  return out;
}

}  // namespace vorn
