// The pipeline steps after the workbook has been opened. Each stage is added here, in run order.
#include "driver/log.hpp"
#include "driver/pipeline.hpp"

namespace vorn {

void run_stages(RunContext& ctx) {
  // Build the year's codebook, then: availability check, loading and value checks, business
  // rules, derivation, aggregation, merging, recoding, presentation, report and aggregation file.
  (void)ctx;
  stop_failed("The availability check and the later stages are not built into this program yet.");
}

}  // namespace vorn
