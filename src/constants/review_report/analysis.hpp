// The metadata tab that opens every review workbook: tool version, analysis date, input file
// name, the institution's availability table and its notes.
#pragma once

#include <ctime>
#include <string>

#include "constants/availability_report.hpp"
#include "constants/review_report/report_types.hpp"

namespace vorn {

inline constexpr const char* VORN_VERSION = "1.0.10";

// {"meta": the metadata tab} made at the current time. `file` is the input workbook's file
// name, `report` the availability report of a successful availability check. Throws
// std::runtime_error when the report has records but no "Cohort" column.
ReportSpec analysis(const std::string& file, const AvailabilityReport& report);

// The same, dated `now` (seconds since the epoch), shown in UTC as "%m/%d/%Y %H:%M UTC".
ReportSpec analysis(const std::string& file, const AvailabilityReport& report, std::time_t now);

}  // namespace vorn
