// The columns each analysis dataset keeps, in output order.
#pragma once

#include <string>
#include <vector>

#include "core/ordered_map.hpp"

namespace vorn {

using ColumnLists = OrderedMap<std::string, std::vector<std::string>>;

namespace detail {
// "UG" and "GR": the columns that head the admissions lists of lookups_schema().
const ColumnLists& agg_cols();
}  // namespace detail

// Analysis dataset name (UGAdm, enr_UGAdm, UGComp, GRAdm, enr_GRAdm, GRComp) -> its columns.
const ColumnLists& lookups_schema();

}  // namespace vorn
