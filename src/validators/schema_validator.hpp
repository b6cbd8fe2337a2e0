// The workbook availability check: the Instructions sheet of the academic year, its availability
// table and notes, the typed report on them and its JSON text; and the empty-sheet test of the
// cohort sheets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "constants/availability_report.hpp"
#include "core/table.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"

namespace vorn {

// A cohort of the availability table whose "Able to provide?" answer is not exactly "Yes".
struct CohortAnswer {
  std::string key;  // the cohort key
  Value answer;     // as read: "No", "yes", "Yes ", missing, ...
};

// Why the availability check failed: the failure report's "type" and "message", and whether
// it lists the expected table headers.
struct WorkbookFailure {
  std::string year;
  std::string type;
  std::string message;
  bool lists_expected_columns = false;
};

// Result of check_workbook: on success `ok`, the cohort keys marked "Yes" (in table order,
// possibly empty), the other cohorts with their answers, and the availability report; on failure
// no keys and the failure.
struct WorkbookCheck {
  bool ok = false;
  std::optional<std::vector<std::string>> tab_list;
  std::variant<WorkbookFailure, AvailabilityReport> report;
  std::vector<CohortAnswer> other_answers;
};

// The check's report as one-line JSON text without a final line break: the failure report, as
// workbook.json and the log carry it, or the availability report.
std::string report_json(const WorkbookCheck& check);

// The Instructions sheet's name is this prefix and the year tag.
inline constexpr std::string_view INSTRUCTIONS_PREFIX = "Instructions_";

// The year tag of the Instructions sheet's name: the academic year without its first two
// characters (whole UTF-8 sequences, not bytes), "19-20" for "2019-20".
std::string year_tag(const std::string& year);

// Checks an opened workbook for the academic year `year`. Never throws for the failures it
// reports (missing Instructions sheet, unreadable table, wrong table header).
WorkbookCheck check_workbook(Workbook& workbook, const std::string& year);

namespace detail {
// The failure report for a workbook that cannot be opened ("OpenWorkbookFailed").
std::string open_workbook_failed_report(const std::string& year);
}  // namespace detail

// True when a loaded cohort table holds no data: no rows, no columns, or only missing cells.
bool verify_includes_data(const Table& df);

}  // namespace vorn
