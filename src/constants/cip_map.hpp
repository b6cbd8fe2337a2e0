// The CIP field map: every accepted four-digit CIP code ("NN.NN") and its field-of-study group.
#pragma once

#include <string>
#include <string_view>

#include "core/ordered_map.hpp"

namespace vorn {

// Code -> field group, 413 codes; the groups first appear in the order "Not provided",
// "Agriculture-Consumer Services-Trades", "Arts and Humanities", "Business", "Economics and
// Political Science", "Education", "Health", "Law", "Other Social Sciences", "Public Service",
// "STEM". Looked up by exact text of the code.
const OrderedMap<std::string, std::string>& cip_map();

namespace detail {
// The field group of a code by hashed lookup, or nullptr when the code is not in the map.
const std::string* cip_group(std::string_view code);
}  // namespace detail

}  // namespace vorn
