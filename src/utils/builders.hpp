// Builders of composite subgroup value lists; the bounds checks' builders come with them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bounds_check.hpp"
#include "core/value.hpp"

namespace vorn {

// (bin, field), (bin, credlevel) or (bin, field, credlevel) tuples of texts, bins outermost.
// At least one of the two lists must be given.
std::vector<std::vector<std::string>> credlevel_field_bins(
    const std::vector<Value>& bins,
    const std::optional<std::vector<Value>>& credlevel_values = std::nullopt,
    const std::optional<std::vector<Value>>& field_values = std::nullopt);

}  // namespace vorn
