#include "post_processing/assemble_output.hpp"

#include "constants/output_schema.hpp"
#include "driver/log.hpp"
#include "post_processing/finishing_touches.hpp"
#include "post_processing/merger.hpp"
#include "post_processing/pruning.hpp"

namespace vorn {

Table assemble_output(const AssemblyInputs& in) {
  log_info("Merging aggregation outputs...");
  Table counts = merge_all_levels(in.agg_file, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS);
  counts = normalize_cross_dataset_missing(std::move(counts), "counts",
                                           fill_eligibility(in.count_tasks, in.available_tabs),
                                           in.available_tabs);

  log_info("Merging quantile outputs...");
  Table quantiles = merge_all_levels(in.quants, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS);

  TableMap to_prune;
  to_prune.insert_or_assign("agg_data", std::move(counts));
  to_prune.insert_or_assign("quant_data", std::move(quantiles));
  TableMap pruned = prune_rows(std::move(to_prune), CONDITIONS);

  const RecodeMap recode_map = output_recodes(in.bin_map, in.codebook);

  Table merged = final_merge(std::move(pruned.at("agg_data")), pruned.at("quant_data"));
  merged = normalize_cross_dataset_missing(std::move(merged), "quantiles",
                                           fill_eligibility(in.quantile_tasks, in.available_tabs),
                                           in.available_tabs);

  log_info("Applying final recodes and presentation rules...");
  Table recoded = recoder(std::move(merged), recode_map);
  const size_t n = recoded.num_rows();
  recoded.set("UNITID", Column(std::vector<Value>(n, Value(in.unitid))));
  recoded.set("academic_year", Column(std::vector<Value>(n, Value(in.academic_year))));
  return apply_presentation_rules(std::move(recoded), PRESENTATION_RULES);
}

Table empty_export_table() {
  return restructure_for_output(Table(), PRESENTATION_RULES);
}

}  // namespace vorn
