// The pipeline's aggregation step: counts, sums and means, then quintile cut points.
#pragma once

#include <cstddef>

#include "aggregator/aggregation_engine.hpp"
#include "core/types.hpp"

namespace vorn {

struct AggregationResults {
  TableMap agg_file;  // dataset -> aggregate table
  TableMap quants;    // admissions dataset -> cut-point table
  ElidedMap elided;   // dataset -> the aggregate rows left out by the early drop
};

// Logs "Running aggregation (may take several minutes)...", runs the count engine with the task
// table built from `blank_status` by the aggregation map (which reads task variables as numbers in
// place in `df_lookups`), then the quantile engine on the same tables. The datasets are
// aggregated on up to `threads` threads; the tables and the first failure are those of the
// one-thread run.
// With `early`, the count engine leaves out of its tables the rows `early` drops (see
// run_aggregation).
AggregationResults run_aggregation_step(TableMap& df_lookups, const BlankStatus& blank_status,
                                        size_t threads = 1, const EarlyDrop* early = nullptr);

}  // namespace vorn
