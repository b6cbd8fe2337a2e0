/*
 * Expands bin values into tuples of texts for subgroup lists, crossing each bin with credential
 * levels, fields or both.
 */
#include "utils/builders.hpp"

#include <stdexcept>

namespace vorn {

std::vector<std::vector<std::string>> credlevel_field_bins(
    const std::vector<Value>& bins, const std::optional<std::vector<Value>>& credlevel_values,
    const std::optional<std::vector<Value>>& field_values) {
  // Giving neither list is an error, not an empty result.
  if (!credlevel_values && !field_values)
    throw std::invalid_argument("credlevel_field_bins needs credential levels or fields");
  std::vector<std::vector<std::string>> out;
  for (const Value& b : bins) {
    if (!credlevel_values) {
      for (const Value& f : *field_values) out.push_back({b.to_text(), f.to_text()});
    } else if (!field_values) {
      for (const Value& c : *credlevel_values) out.push_back({b.to_text(), c.to_text()});
    } else {
      // With both lists the credential level varies fastest, so 2 bins × 3 fields × 2 levels give
      // 12 tuples.
      for (const Value& f : *field_values)
        for (const Value& c : *credlevel_values)
          out.push_back({b.to_text(), f.to_text(), c.to_text()});
    }
  }
  return out;
}

}  // namespace vorn
