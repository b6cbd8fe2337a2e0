// Business-rule checks: runs the rule table over the validated cohort tables, summarises the
// violations and decides whether the run may go on.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "constants/logic.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "core/value.hpp"

namespace vorn {

inline constexpr const char* BUSINESS_RULES_PASSED =
    "Passed preliminary checks of internal consistency. Continue?";
inline constexpr const char* BUSINESS_RULES_FAILED =
    "Some rows in your dataset do not appear to be internally consistent.Please review the error "
    "report, correct the errors, then re-upload.";

// One (dataset, driver column, driver value, dependent column) with at least one violating row.
struct Violation {
  std::string dataset;
  std::string driver_column;
  Value driver_value;  // a code, or the text "any"
  std::string dependent_column;
  std::string message;
  std::vector<size_t> row_indices;  // 0 is the first student row
  size_t num_violations = 0;
};

struct BusinessRuleResults {
  std::vector<Violation> violations;
  Table summary;  // "Driver", "Dependent", "Rule" (texts), "Violations" (Int)
};

// Every violation of `rules` in `datasets` (raw_lookup), datasets in order, then driver columns,
// driver values and dependent columns in table order. Columns a table lacks are skipped. The
// datasets are checked on up to `threads` threads.
std::vector<Violation> run_business_rules(const TableMap& datasets,
                                          const LogicRules& rules = logic_rules(),
                                          size_t threads = 1);

// The violations and their summary table, as the driver writes it.
BusinessRuleResults run_business_rules(const TableMap& datasets, bool summarize,
                                       const LogicRules& rules = logic_rules(), size_t threads = 1);

namespace detail {
// Counts merged per (Driver, Dependent, Rule), largest count first, ties in ascending text order
// of (Driver, Dependent, Rule). No violation gives an empty table with the four columns.
Table summarize_violations(const std::vector<Violation>& violations);
}  // namespace detail

// The rule decision: (true, BUSINESS_RULES_PASSED) without violations; throws LogicError with
// BUSINESS_RULES_FAILED otherwise.
std::pair<bool, std::string> review_business_rules(const std::vector<Violation>& violations);

}  // namespace vorn
