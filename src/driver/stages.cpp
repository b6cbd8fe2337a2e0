// The pipeline steps after the workbook has been opened. Each stage is added here, in run order.
//
// The sequence, with its log lines and stops (stop_failed: ERROR line and status 1;
// continue_or_stop: the interactive confirmation; write_output: whole-file writes):
//   build the year's codebook into ctx.codebook
//   availability check -> ctx.ok, ctx.tab_list, ctx.report
//     not ok: log_error("Workbook validation failed."); write_output("workbook.json", report);
//             stop_failed(report)
//     empty tab_list: log_info("No usable data found. Generating empty outputs."); write the
//             report workbook (metadata sheet only) and the header-only aggregation file;
//             log_info("Pipeline completed with empty dataset."); return
//   "Loading datasets..." load and check the cohort sheets -> raw_lookup, review_file,
//       blank_status; "Datasets loaded successfully."
//   "Generating review summary...", "Writing review summary to {folder}/review_file.json",
//       write review_file.json, "Review summary written successfully."
//   review decision under stop_on<ValidationError>, then continue_or_stop(ctx, its message)
//   "Running business rules...", "Writing business rules summary to {folder}/business.json",
//       run the rules, write business.json, "Business rules summary written successfully."
//   rule decision under stop_on<LogicError>, then continue_or_stop(ctx, its message)
//   "Preparing datasets for aggregation..." derivation -> df_lookups, bin_map, available_tabs
//   "Running aggregation (may take several minutes)..." counts -> agg_file; cut points -> quants
//   "Merging aggregation outputs..." level merge, normalise ("counts")
//   "Merging quantile outputs..." level merge; prune both; recode map; final merge;
//       normalise ("quantiles")
//   "Applying final recodes and presentation rules..." recode; UNITID and academic_year
//       columns; presentation rules -> first_look
//   report workbook output_file_name(ctx, "ir_report.xlsx"), then the aggregation file
//       output_file_name(ctx, "data_aggregation.csv")
//   "Pipeline completed successfully.", "Output written to {folder}"
#include "driver/log.hpp"
#include "driver/pipeline.hpp"

namespace vorn {

void run_stages(RunContext& ctx) {
  (void)ctx;
  stop_failed("The availability check and the later stages are not built into this program yet.");
}

}  // namespace vorn
