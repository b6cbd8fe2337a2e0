// Warnings for runs that finish, or stop, in a way the user may not have meant: one WARNING line
// each on standard error. None of them changes a file or the exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/pipeline.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "validators/schema_validator.hpp"

namespace vorn {

namespace detail {
// For a year the codebook does not know: which Instructions layout and codebook the run takes.
std::optional<std::string> unknown_year_warning(std::string_view year);

// For every cohort whose answer is neither "Yes" nor "No" (a "yes", a "Yes " or a blank, say)
// and whose sheet holds student rows: the sheet, the answer, and that only "Yes" counts. A
// plain "No" is the institution's own choice and passes without a word.
std::vector<std::string> unmarked_cohort_warnings(Workbook& workbook,
                                                  const std::vector<CohortAnswer>& answers);

// For a run in which no cohort is marked "Yes" while cohort sheets hold student rows: the
// sheets, and that the submission file will be empty.
std::optional<std::string> empty_submission_warning(Workbook& workbook,
                                                    const std::vector<CohortAnswer>& answers);

// For a workbook whose sheets name another academic year than `year` and none of them `year`'s
// Instructions sheet: the year the workbook is for, and the option that runs it.
std::optional<std::string> other_year_warning(const std::vector<std::string>& sheet_names,
                                              std::string_view year);

// For an input workbook with a lock file beside it (another program has it open, so unsaved
// changes are not in the file): that the run reads the last saved version.
std::optional<std::string> open_elsewhere_warning(const std::string& input_path);
}  // namespace detail

// For a run stopped by a failed check: the output files (of this UNITID and year) that an
// earlier run left in the output folder and this run has not written, which do not reflect this
// input.
std::optional<std::string> stale_outputs_warning(const RunContext& ctx);

// Logs each warning that applies.
void warn_if_unknown_year(const RunContext& ctx);
void warn_if_open_elsewhere(const RunContext& ctx);
void warn_if_other_year(const RunContext& ctx);
void warn_unmarked_cohorts(RunContext& ctx, const std::vector<CohortAnswer>& answers);
void warn_if_stale_outputs(const RunContext& ctx);

}  // namespace vorn
