// The command line of make_sample.
#pragma once

#include <string>
#include <vector>

#include "make_sample/workbook.hpp"

namespace vorn::sample {

// The --help text.
std::string usage();

// Parses the arguments after the program name. Sets `help` when --help was given. Throws
// std::invalid_argument with a message for a bad command line.
Options parse_options(const std::vector<std::string>& args, bool& help);

}  // namespace vorn::sample
