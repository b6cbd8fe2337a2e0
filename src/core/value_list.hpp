// Lists of values, and shorthands for writing them in the declarative tables.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/value.hpp"

namespace vorn {

using ValueList = std::vector<Value>;

// Integer codes as values.
inline ValueList int_values(std::initializer_list<int> xs) {
  return ValueList(xs.begin(), xs.end());
}

// Texts as values.
inline ValueList text_values(std::initializer_list<const char*> xs) {
  return ValueList(xs.begin(), xs.end());
}

}  // namespace vorn
