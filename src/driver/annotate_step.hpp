// The annotated copy of the input workbook: written after the findings workbook whenever the
// findings hold at least one located finding, removed when a run finds nothing.
#pragma once

#include <cstddef>

#include "driver/pipeline.hpp"

namespace vorn {

// Most marks an annotated copy takes; past it the copy would be too large to be of use.
inline constexpr size_t MAX_ANNOTATION_MARKS = 100000;

// Writes "{output_folder}/VORN_{unitid}_{academic_year}_annotated.xlsx" from ctx.findings and
// prints its path on the standard output. Does nothing before the value checks have run. With
// no finding, removes a copy of that name left by an earlier run. A copy that cannot be made
// gives one WARNING line (and no copy); the run goes on unchanged.
void write_annotated_copy(RunContext& ctx);

}  // namespace vorn
