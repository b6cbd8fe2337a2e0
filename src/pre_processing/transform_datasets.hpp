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

// Derives the analysis datasets from the validated cohort tables; the input is not changed.
// `cip_mapping_sets` are the field-of-study mapping sets (build_mapping_sets over the CIP field
// map). Prints the derivation trace on the trace stream (standard output).
DerivedDatasets transform_datasets(const TableMap& raw_lookup,
                                   const std::vector<MappingSet>& cip_mapping_sets);

// The pipeline step: logs "Preparing datasets for aggregation..." and derives the datasets.
DerivedDatasets prepare_datasets(const TableMap& raw_lookup,
                                 const std::vector<MappingSet>& cip_mapping_sets);

}  // namespace vorn
