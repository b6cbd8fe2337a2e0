// The report table builder: cuts the review tables out of the final table as the report
// specification lays them out, tab by tab and entry by entry.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "constants/review_report/report_types.hpp"
#include "core/ordered_map.hpp"
#include "core/table.hpp"

namespace vorn {

namespace detail {
// Tab key -> the source key that must be available for the tab to be built.
const OrderedMap<std::string, std::string>& source_tabs();

// The one-row table shown in place of a table that cannot be built.
ReportTable error_table(const std::string& detail);
}  // namespace detail

// Builds every tab whose source is in `available_tabs` ("meta" and the dataset keys of the
// provided cohorts). `df` is the final table (empty when no cohort was provided); it is not
// changed. Trace lines about omitted or failed tables go to `out`.
Report build_report(const Table& df, const ReportSpec& review_report,
                    const std::vector<std::string>& available_tabs, std::ostream& out = std::cout);

}  // namespace vorn
