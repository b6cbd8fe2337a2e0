// The derived-column definitions of every cohort.
#pragma once

#include <string>
#include <vector>

#include "constants/computed_col_types.hpp"
#include "core/ordered_map.hpp"

namespace vorn {

// Cohort name -> definition set. `cip_mapping_sets` are the field-of-study mapping sets of the
// graduate `field` column (build_mapping_sets over the CIP field map).
OrderedMap<std::string, DefinitionSet> computed_cols(
    const std::vector<MappingSet>& cip_mapping_sets);

}  // namespace vorn
