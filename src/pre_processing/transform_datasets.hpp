// Derivation of the analysis datasets: derived columns for every cohort, the enrolled subsets of
// the admissions cohorts, and the quintile bin labels.
#pragma once

#include <string>
#include <vector>

#include "core/types.hpp"
#include "pre_processing/compute_cols.hpp"

namespace vorn {

struct DerivedDatasets {
  TableMap df_lookups;  // UGAdm, enr_UGAdm, UGComp, GRAdm, enr_GRAdm, GRComp as far as loaded
  BinMap bin_map;       // admissions cohort -> "DEFAULT" -> bin column -> bin key -> label
};

// Derives the analysis datasets from the validated cohort tables. The tables are taken by value:
// pass a copy to keep them, or move them in when they are no longer needed, which saves a copy
// of every cohort table and frees its unused columns cohort by cohort. `cip_mapping_sets` are the
// field-of-study mapping sets (build_mapping_sets over the CIP field map). Prints the derivation
// trace on the trace stream (standard output). Cohorts with few enough cells in all are derived
// on up to `threads` threads;
// the trace, the datasets and a failure are those of the one-thread run.
DerivedDatasets transform_datasets(TableMap raw_lookup,
                                   const std::vector<MappingSet>& cip_mapping_sets,
                                   size_t threads = 1);

// The pipeline step: logs "Preparing datasets for aggregation..." and derives the datasets.
DerivedDatasets prepare_datasets(TableMap raw_lookup,
                                 const std::vector<MappingSet>& cip_mapping_sets,
                                 size_t threads = 1);

}  // namespace vorn
