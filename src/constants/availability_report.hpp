// The availability report: what the availability check read from the Instructions sheet. The
// check hands it as it stands to the review workbook's metadata tab; it becomes JSON text only
// where a file or log line needs it.
#pragma once

#include <string>

#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// The header texts of the availability table (columns B to D, in any order).
inline constexpr const char* COHORT_HEADER = "Cohort";
inline constexpr const char* ABLE_HEADER = "Able to provide?";
inline constexpr const char* EXPLAIN_HEADER = "If No, please explain:";

struct AvailabilityReport {
  std::string year;  // the academic year checked
  Value notes;       // the notes cell's value, or "No notes provided."
  // The table's data rows as read, in sheet order, blank rows included: one column per header
  // text in the sheet's column order, empty cells missing.
  Table records;
};

}  // namespace vorn
