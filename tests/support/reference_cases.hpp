// Test support: the end-to-end reference cases committed under tests/golden/cases, and reading
// their gzipped expected files.
#pragma once

#include <string>
#include <vector>

namespace vorn::testing {

// The folder holding the reference cases, inside the source tree.
std::string reference_dir();

// The folder of one reference case; throws std::runtime_error when it is not there, so a test
// that needs it fails instead of passing without it.
std::string reference_case(const std::string& name);

// The names of the case folders present, sorted.
std::vector<std::string> reference_case_names();

// The whole content of a gzip file; throws std::runtime_error when it cannot be read.
std::string gunzip_file(const std::string& path);

}  // namespace vorn::testing
