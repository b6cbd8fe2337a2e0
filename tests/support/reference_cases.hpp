// Test support: where the end-to-end reference cases live, when they are present.
#pragma once

#include <filesystem>
#include <string>

namespace vorn::testing {

// The folder of reference cases beside the source tree, or "" when there is none.
inline std::string reference_dir() {
  for (const char* candidate :
       {VORN_SOURCE_DIR "/../shared/reference", VORN_SOURCE_DIR "/../../shared/reference",
        "/work/shared/reference"})
    if (std::filesystem::is_directory(candidate)) return candidate;
  return "";
}

}  // namespace vorn::testing
