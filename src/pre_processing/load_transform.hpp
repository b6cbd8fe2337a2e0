// Loading the cohort sheets: the sheet check before loading, the type registry, and the loop that
// reads and checks every available cohort sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "constants/schema.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "validators/findings.hpp"
#include "validators/values_validator.hpp"

namespace vorn {

// The validated tables, the review of every sheet and the blank-fill maps, by dataset name in
// cohort-key order.
struct LoadedDatasets {
  TableMap raw_lookup;
  ReviewFile review_file;
  BlankStatus blank_status;
  std::vector<SheetFindings> findings;  // the located value-check findings, sheet by sheet
};

// A cohort sheet's name is this prefix and the cohort key.
inline constexpr std::string_view COHORT_SHEET_PREFIX = "Template_";

// The sheet of a cohort key ("Template_" + key) and its dataset (the key less its last five
// characters).
std::string cohort_sheet(const std::string& key);
namespace detail {
std::string cohort_dataset(const std::string& key);
}  // namespace detail

// True when the cohort key's sheet holds at least one value below its header row, read as
// load_datasets reads it; false when it holds none or cannot be read.
bool cohort_sheet_has_rows(Workbook& workbook, const std::string& key);

namespace detail {
// Checks, for every key in order, that its sheet exists and that the year's codebook has its
// dataset; throws StageError with "Could not find '{sheet}' in the data template." or "The
// worksheet '{sheet}' is not part of the {year} data collection." at the first key that fails.
void check_cohort_sheets(const Workbook& workbook, const std::vector<std::string>& tab_list,
                         const Codebook& codebook, const std::string& year);

// Applies the registered conversions of dataset `tab` to every cell of each registered column the
// table has; a dataset without an entry is returned unchanged.
Table apply_type_registry(Table df, const std::string& tab,
                          const TypeRegistry& registry = col_types());
}  // namespace detail

// Reads and checks the sheet of every cohort key, in order, after check_cohort_sheets has passed
// for all keys (so nothing is read when one key fails; StageError as there). `year` is the
// academic year of `codebook`, for the error message. The sheets are read and checked on up to
// `threads` threads; the results and the failure raised are those of a load in key order.
LoadedDatasets load_datasets(Workbook& file, const std::vector<std::string>& tab_list,
                             const Codebook& codebook, const std::string& year,
                             const TypeRegistry& types = col_types(), size_t threads = 1);

}  // namespace vorn
