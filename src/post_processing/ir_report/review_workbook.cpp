/*
 * Chains the three report steps for one run: the full specification from the input name and
 * availability report, build_report over the sources derived from the cohort keys, then
 * write_report_workbook.
 */
#include "post_processing/ir_report/review_workbook.hpp"

#include "constants/review_report/review_report.hpp"
#include "post_processing/ir_report/build_report.hpp"
#include "post_processing/ir_report/write_report.hpp"

namespace vorn {

namespace detail {
std::vector<std::string> report_tabs(const std::vector<std::string>& tab_list) {
  std::vector<std::string> tabs = {"meta"};
  for (const std::string& key : tab_list)
    tabs.push_back(key.size() > 5 ? key.substr(0, key.size() - 5) : std::string());
  return tabs;
}
}  // namespace detail

void write_review_workbook(const Table& first_look, const std::string& input_file_name,
                           const AvailabilityReport& availability_report,
                           const std::vector<std::string>& tab_list,
                           const std::string& output_path) {
  ReportSpec spec = full_report_spec(input_file_name, availability_report);
  Report report = build_report(first_look, spec, detail::report_tabs(tab_list));
  write_report_workbook(report, output_path);
}

}  // namespace vorn
