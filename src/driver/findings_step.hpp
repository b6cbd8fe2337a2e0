// The findings workbook step of a run: written whenever the value checks have run, at the stop
// after the value checks or the business rules, or at the end of a completed run.
#pragma once

#include "driver/pipeline.hpp"

namespace vorn {

// Writes "{output_folder}/VORN_{unitid}_{academic_year}_findings.xlsx" from ctx.findings and
// prints its path on the standard output. Does nothing before the value checks have run. A
// file that cannot be written gives one WARNING line; the run goes on unchanged.
void write_findings(RunContext& ctx);

}  // namespace vorn
