/*
 * Assembles the report specifications. review_report builds the eight data tabs once from the
 * shared category orders, and full_report_spec places them after the tabs that analysis makes.
 */
#include "constants/review_report/review_report.hpp"

#include "constants/review_report/analysis.hpp"
#include "constants/review_report/index_spex.hpp"
#include "constants/review_report/review_tabs.hpp"

namespace vorn {

namespace {

ReportSpec _build() {
  const IndexSpex& spex = index_spex();
  ReportSpec spec;
  spec["UG Admission Freqs"] = ug_admission_freqs(spex);
  spec["UG Admissions Summary"] = ug_admissions_summary(spex);
  spec["UG Completers Freqs"] = ug_completers_freqs(spex);
  spec["UG Completers Summary"] = ug_completers_summary(spex);
  spec["GR Admission Freqs"] = gr_admission_freqs(spex);
  spec["GR Admissions Summary"] = gr_admissions_summary(spex);
  spec["GR Completers Freqs"] = gr_completers_freqs(spex);
  spec["GR Completers Summary"] = gr_completers_summary(spex);
  return spec;
}

}  // namespace

const ReportSpec& review_report() {
  // Built on the first call; every caller then gets a reference to this one shared spec.
  static const ReportSpec SPEC = _build();
  return SPEC;
}

ReportSpec full_report_spec(const std::string& input_file_name, const AvailabilityReport& report) {
  ReportSpec spec = analysis(input_file_name, report);
  // Added after the analysis tabs so they follow the metadata tab. Each call fills a fresh spec
  // and leaves the shared one untouched.
  for (const auto& [tab, tab_spec] : review_report()) spec.insert_or_assign(tab, tab_spec);
  return spec;
}

}  // namespace vorn
