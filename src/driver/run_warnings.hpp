// Warnings for runs that finish, or stop, in a way the user may not have meant: one WARNING line
// each on standard error. None of them changes a file or the exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/pipeline.hpp"
#include "io/xlsx_reader.hpp"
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
}  // namespace detail

// For a run stopped by a failed check: the aggregation file and review workbook of this UNITID
// and year that an earlier run left in the output folder, which do not reflect this input.
std::optional<std::string> stale_outputs_warning(const RunContext& ctx);

// Logs each warning that applies.
void warn_if_unknown_year(const RunContext& ctx);
void warn_unmarked_cohorts(RunContext& ctx, const std::vector<CohortAnswer>& answers);
void warn_if_stale_outputs(const RunContext& ctx);

}  // namespace vorn
