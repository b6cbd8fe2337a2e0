/*
 * Builds the export table from the aggregation and quantile outputs. Counts and quantiles are
 * merged across levels on their own, the counts get cross-dataset missing-value codes, and then
 * both are pruned by CONDITIONS and joined. The joined table gets codes for the quantile tasks, is
 * recoded, gets UNITID and academic_year in every row, and takes the presentation rules. Count
 * rows may already be dropped during the merge, but only when the count pruning conditions read
 * only columns that no eligibility rule rewrites.
 */
#include "post_processing/assemble_output.hpp"

#include <absl/container/flat_hash_set.h>

#include <stdexcept>

#include "constants/output_schema.hpp"
#include "core/log.hpp"
#include "post_processing/finishing_touches.hpp"
#include "post_processing/merger.hpp"
#include "post_processing/pruning.hpp"

namespace vorn {
namespace {

// The count rows can be pruned while they are merged, before the missing-value codes, when the
// conditions read only columns those codes never change: keys, labels and the level.
bool _prune_while_merging(const TablePruneConditions& conditions, const Eligibility& eligibility) {
  absl::flat_hash_set<std::string> fixed(KEY_COLS.begin(), KEY_COLS.end());
  fixed.insert("subgroup_value_label");
  fixed.insert("level");
  // A column named by any eligibility rule may be rewritten by the codes, so it is taken out of
  // the fixed set.
  for (const auto& [level, rules] : eligibility)
    for (const auto& [name, rule] : rules)
      for (const auto& [col, dims] : rule.columns) fixed.erase(col);
  // The driver and every filter column of each condition must stay fixed. Otherwise pruning early
  // would judge a row by a value that the codes change later.
  for (const auto& [driver, by_value] : conditions) {
    if (!fixed.contains(driver)) return false;
    for (const auto& [value, filters] : by_value)
      for (const auto& [filter, allowed] : filters)
        if (!fixed.contains(filter)) return false;
  }
  return true;
}

// count_pruning_before_codes from the count tasks' eligibility.
const TablePruneConditions* _pruning_before_codes(const Eligibility& count_eligibility) {
  // The pointer refers into CONDITIONS. Null means the counts are pruned only after the codes.
  const TablePruneConditions& conditions = CONDITIONS.at("agg_data");
  return _prune_while_merging(conditions, count_eligibility) ? &conditions : nullptr;
}

}  // namespace

const TablePruneConditions* count_pruning_before_codes(
    const std::vector<CountTaskOutline>& count_tasks,
    const std::vector<std::string>& available_tabs) {
  // Lets a caller know, before assemble_output, whether count rows may be left out early.
  // assemble_output works this out again in the same way.
  return _pruning_before_codes(fill_eligibility(count_tasks, available_tabs));
}

Table assemble_output(AssemblyInputs in) {
  log_info("Merging aggregation outputs...");
  const Eligibility count_eligibility = fill_eligibility(in.count_tasks, in.available_tabs);
  const TablePruneConditions* early = _pruning_before_codes(count_eligibility);
  // Rows left out earlier are only consistent with early pruning. Without it the merge would have
  // kept them, so the run stops.
  if (!early && !in.elided.empty())
    throw std::logic_error("count rows were left out that the merge would keep");
  Table counts = merge_all_levels(std::move(in.agg_file), MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS,
                                  early, &in.elided, in.threads);
  counts = normalize_cross_dataset_missing(std::move(counts), "counts", count_eligibility,
                                           in.available_tabs, KEY_RECODES, KEY_COLS, in.threads);

  log_info("Merging quantile outputs...");
  // Quantiles have no early pruning and no rows left out.
  Table quantiles = merge_all_levels(in.quants, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, nullptr,
                                     nullptr, in.threads);

  TableMap to_prune;
  to_prune.insert_or_assign("agg_data", std::move(counts));
  to_prune.insert_or_assign("quant_data", std::move(quantiles));
  // Every condition applies here to both tables, after the count codes.
  TableMap pruned = prune_rows(std::move(to_prune), CONDITIONS);

  const RecodeMap recode_map = output_recodes(in.bin_map, in.codebook);

  // The counts are moved in, while the quantiles are read where they stand in pruned.
  Table merged = final_merge(std::move(pruned.at("agg_data")), pruned.at("quant_data"), in.threads);
  // The quantile codes come after the join and use the quantile tasks' eligibility.
  merged = normalize_cross_dataset_missing(std::move(merged), "quantiles",
                                           fill_eligibility(in.quantile_tasks, in.available_tabs),
                                           in.available_tabs, KEY_RECODES, KEY_COLS, in.threads);

  log_info("Applying final recodes and presentation rules...");
  Table recoded = recoder(std::move(merged), recode_map);
  const size_t n = recoded.num_rows();
  // One constant value is repeated n times, once for each row.
  recoded.set("UNITID", Column(std::vector<Value>(n, Value(in.unitid))));
  recoded.set("academic_year", Column(std::vector<Value>(n, Value(in.academic_year))));
  return apply_presentation_rules(std::move(recoded), PRESENTATION_RULES, in.threads);
}

namespace detail {
Table empty_export_table() {
  // An empty Table goes through the output restructuring, which gives the presentation layout with
  // no rows.
  return restructure_for_output(Table(), PRESENTATION_RULES);
}
}  // namespace detail

}  // namespace vorn
