// The pipeline's aggregation step: counts, sums and means, then quintile cut points.
#pragma once

#include "core/types.hpp"

namespace vorn {

struct AggregationResults {
  TableMap agg_file;  // dataset -> aggregate table
  TableMap quants;    // admissions dataset -> cut-point table
};

// Logs "Running aggregation (may take several minutes)...", runs the count engine with the task
// table built from `blank_status` by the aggregation map (which reads task variables as numbers in
// place in `df_lookups`), then the quantile engine on the same tables.
AggregationResults run_aggregation_step(TableMap& df_lookups, const BlankStatus& blank_status);

}  // namespace vorn
