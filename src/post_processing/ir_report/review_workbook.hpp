// The review workbook of a run in one call: the run's report specification (the metadata tab
// and the eight data tabs), the tables cut from the final table, and the written workbook.
#pragma once

#include <string>
#include <vector>

#include "constants/availability_report.hpp"
#include "core/table.hpp"

namespace vorn {

namespace detail {
// The available report sources: "meta", then each cohort key less its last five characters
// ("UGAdm_1920" gives "UGAdm"), in the given order.
std::vector<std::string> report_tabs(const std::vector<std::string>& tab_list);
}  // namespace detail

// Builds and writes the review workbook to `output_path`. `first_look` is the final table (an
// empty table when no cohort was provided), `input_file_name` the input workbook's last path
// component, `availability_report` the availability check's report and `tab_list` its
// available cohort keys. Throws std::runtime_error with the writer's message when the file
// cannot be written.
void write_review_workbook(const Table& first_look, const std::string& input_file_name,
                           const AvailabilityReport& availability_report,
                           const std::vector<std::string>& tab_list,
                           const std::string& output_path);

}  // namespace vorn
