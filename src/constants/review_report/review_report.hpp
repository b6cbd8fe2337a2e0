// The report specification of the eight data tabs, in sheet order, and the full
// specification of a run (the metadata tab first).
#pragma once

#include <string>

#include "constants/availability_report.hpp"
#include "constants/review_report/report_types.hpp"

namespace vorn {

// The eight data tabs; built once, read-only.
const ReportSpec& review_report();

// The run's specification: the metadata tab made from the input file name and the
// availability report, followed by the eight data tabs.
ReportSpec full_report_spec(const std::string& input_file_name, const AvailabilityReport& report);

}  // namespace vorn
