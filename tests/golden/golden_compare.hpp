// Comparison rules of the end-to-end reference cases: which differences in the console output
// are allowed.
#pragma once

#include <string>
#include <vector>

namespace vorn::testing {

// The derivation trace with its free orders fixed: the names inside a skip line
// ("... missing dependencies ['b', 'a']") sorted, and each run of consecutive warning lines of one
// definition ("... 'x' depends on missing column ...") sorted.
std::vector<std::string> normalize_trace(std::vector<std::string> lines);

// The log with the warning about rows present only in the quantile table, whose prefix and
// example table are free, reduced to one line holding its row count.
std::vector<std::string> normalize_log(const std::vector<std::string>& lines);

}  // namespace vorn::testing
