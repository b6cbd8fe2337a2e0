#include "io/file_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "io/native_files.hpp"

namespace vorn {

void write_file(const std::string& path, std::string_view content) {
  std::string tmp = path + ".tmp" + std::to_string(process_id());
  auto fail = [&](const std::string& what) {
    int err = errno;
    std::remove(tmp.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + what + std::strerror(err));
  };
  std::FILE* f = open_file(tmp, "wb");
  if (!f) {
    int err = errno;
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(err));
  }
  size_t n = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
  bool ok = n == content.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) fail("");
  if (std::string problem = replace_file(tmp, path); !problem.empty()) {
    std::remove(tmp.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + problem);
  }
}

}  // namespace vorn
