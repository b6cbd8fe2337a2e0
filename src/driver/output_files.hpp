// The files a run writes into its output folder, and the guard that keeps a run from writing
// over, or removing, the workbook it reads.
#pragma once

#include <string>
#include <string_view>

#include "driver/pipeline.hpp"

namespace vorn {

struct OutputFile {
  std::string_view name;  // the file name, or the suffix after "VORN_{unitid}_{academic_year}_"
  bool named_for_run;     // the name carries the UNITID and academic year
  std::string_view what;  // what the file is, in a message
};

inline constexpr OutputFile AVAILABILITY_REPORT = {"workbook.json", false, "availability report"};
inline constexpr OutputFile REVIEW_SUMMARY = {"review_file.json", false, "review summary"};
inline constexpr OutputFile RULES_SUMMARY = {"business.json", false, "business rules summary"};
inline constexpr OutputFile REVIEW_WORKBOOK = {"ir_report.xlsx", true, "review workbook"};
inline constexpr OutputFile AGGREGATION_FILE = {"data_aggregation.csv", true, "aggregation file"};
inline constexpr OutputFile FINDINGS_WORKBOOK = {"findings.xlsx", true, "findings workbook"};
inline constexpr OutputFile ANNOTATED_COPY = {"annotated.xlsx", true, "annotated copy"};

// Every file a run may write or remove.
inline constexpr OutputFile OUTPUT_FILES[] = {
    AVAILABILITY_REPORT, REVIEW_SUMMARY,    RULES_SUMMARY, AGGREGATION_FILE,
    REVIEW_WORKBOOK,     FINDINGS_WORKBOOK, ANNOTATED_COPY};

// The file's name in this run.
std::string output_name(const RunContext& ctx, const OutputFile& file);

// Ends the run with an ERROR line and STATUS_FAILED, before anything is written, when the input
// workbook is one of the files this run writes or removes: compared as files, not as path
// texts, so that another spelling, a link or another letter case is caught too.
void refuse_input_as_output(const RunContext& ctx);

}  // namespace vorn
