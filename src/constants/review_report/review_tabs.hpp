// The eight data tabs of the review report. Each builder returns its tab specification:
// `tab_title` and `tab_description` first, then its tables in reading order.
#pragma once

#include "constants/review_report/index_spex.hpp"
#include "constants/review_report/report_types.hpp"

namespace vorn {

TabSpec ug_admission_freqs(const IndexSpex& spex);
TabSpec ug_admissions_summary(const IndexSpex& spex);
TabSpec ug_completers_freqs(const IndexSpex& spex);
TabSpec ug_completers_summary(const IndexSpex& spex);
TabSpec gr_admission_freqs(const IndexSpex& spex);
TabSpec gr_admissions_summary(const IndexSpex& spex);
TabSpec gr_completers_freqs(const IndexSpex& spex);
TabSpec gr_completers_summary(const IndexSpex& spex);

}  // namespace vorn
