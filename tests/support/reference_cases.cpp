/*
 * Locates the reference case folders under the source tree named by the VORN_SOURCE_DIR macro,
 * lists them, and reads gzip files whole through zlib.
 */
#include "reference_cases.hpp"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vorn::testing {

namespace fs = std::filesystem;

std::string reference_dir() {
  return VORN_SOURCE_DIR "/tests/golden/cases";
}

std::string reference_case(const std::string& name) {
  const std::string dir = reference_dir() + "/" + name;
  if (!fs::is_directory(dir)) throw std::runtime_error("reference case missing: " + dir);
  return dir;
}

std::vector<std::string> reference_case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(reference_dir()))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  // Directory iteration order is unspecified, so sorting gives the same list on every run and file
  // system.
  std::sort(names.begin(), names.end());
  return names;
}

std::string gunzip_file(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::string content;
  char buffer[1 << 16];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) content.append(buffer, n);
  // gzread returns 0 at the end and a negative count on error; the outcome is kept so the file is
  // closed before throwing.
  bool failed = n < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot decompress " + path);
  return content;
}

}  // namespace vorn::testing
