// The value checks of one loaded cohort table against its dataset's codebook: student
// identifiers, presence of every codebook column, every cell against the allowed codes and
// ranges, and unexpected columns; the review rows they produce and the review decision.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/status_codes.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "core/value.hpp"
#include "validators/findings.hpp"

namespace vorn {

// Columns never converted to numbers.
inline const std::vector<std::string> NUMERIC_EXEMPT = {"cip4"};
// Columns whose blank cells are filled with a code instead of reported as errors.
inline const std::vector<std::pair<std::string, Value>> BLANK_EXEMPT = {
    {"sex", Value(SEX_NOT_PROVIDED_CODE)}};

// The marker that stands for missing cells in a list of invalid values.
inline constexpr const char* BLANKS_MARKER = "blanks / null values";

// "Invalid Values" of a review row: nothing, a text, or a list of cell values.
using InvalidValues = std::variant<std::monostate, std::string, std::vector<Value>>;

// One finding of the value checks.
struct ReviewRow {
  std::string column;
  std::string status;
  InvalidValues invalid_values;
  std::string resolution;
  std::string dataset;  // set by the loader
};

// The review of every loaded sheet, sheet after sheet.
using ReviewFile = std::vector<ReviewRow>;

// Result of checking one table.
struct WorksheetCheck {
  std::vector<ReviewRow> rows;                // in order: stu_id, codebook columns, unexpected
  OrderedMap<std::string, Value> blank_fill;  // empty, or "sex" -> -103
  Table validated;                            // the checked copy with its conversions and fills
  std::vector<ValueFinding> findings;         // the rows above that locate cells, with their cells
};

// Distinct invalid values turned into the reported list: the non-missing values in order,
// followed by BLANKS_MARKER when some value was missing.
struct NormalizedInvalid {
  std::vector<Value> reported;
  bool has_missing = false;
  std::vector<Value> non_missing;
};

namespace detail {
NormalizedInvalid normalize_invalid_values(const std::vector<Value>& values);
}  // namespace detail

// Checks one loaded table against one dataset's codebook entry and returns the checked table
// (pass a copy to keep the original). `empty_df` is the result of verify_includes_data on it.
// A range check is applied cell by cell; a cell on which it fails counts as not accepted.
WorksheetCheck check_worksheet_schema_and_values(
    Table df, const OrderedMap<std::string, ValueSet>& rules_dict, bool empty_df);

// The review decision.
struct ReviewDecision {
  bool ok = false;
  std::string message;
};

// Continues when every status is "Passed" (or only "Passed" and "Warning" with some "Warning");
// throws ValidationError otherwise.
ReviewDecision review_summary(const ReviewFile& review_file);

// The text of review_file.json.
std::string review_file_json(const ReviewFile& review_file);

}  // namespace vorn
