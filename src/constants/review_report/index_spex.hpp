// Category orders of the review tables: the labels of each category in reading order, and the
// quintile code relabelling.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace vorn {

struct CategoryOrder {
  std::vector<Value> order;
  std::vector<std::pair<Value, Value>> rename;
};

using IndexSpex = OrderedMap<std::string, CategoryOrder>;

const IndexSpex& index_spex();

}  // namespace vorn
