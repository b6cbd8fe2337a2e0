#include "aggregator/aggregation_step.hpp"

#include "aggregator/aggregation_engine.hpp"
#include "aggregator/quantile_engine.hpp"
#include "driver/log.hpp"

namespace vorn {

AggregationResults run_aggregation_step(TableMap& df_lookups, const BlankStatus& blank_status) {
  log_info("Running aggregation (may take several minutes)...");
  AggregationResults out;
  out.agg_file = run_aggregation(df_lookups, nullptr, blank_status, nullptr);
  out.quants = run_quantiles(df_lookups, nullptr, blank_status);
  return out;
}

}  // namespace vorn
