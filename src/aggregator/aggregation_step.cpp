#include "aggregator/aggregation_step.hpp"

#include "aggregator/aggregation_engine.hpp"
#include "aggregator/quantile_engine.hpp"
#include "constants/aggregation_map.hpp"
#include "constants/quantile_map.hpp"
#include "core/log.hpp"

namespace vorn {

AggregationResults run_aggregation_step(TableMap& df_lookups, const BlankStatus& blank_status) {
  log_info("Running aggregation (may take several minutes)...");
  AggregationResults out;
  out.agg_file = run_aggregation(df_lookups, aggregation_map(blank_status));
  out.quants = run_quantiles(df_lookups, quantile_map(blank_status));
  return out;
}

}  // namespace vorn
