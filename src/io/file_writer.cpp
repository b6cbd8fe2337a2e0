#include "io/file_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vorn {

void write_file(const std::string& path, std::string_view content) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  auto fail = [&](const std::string& what) {
    int err = errno;
    std::remove(tmp.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + what + std::strerror(err));
  };
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    int err = errno;
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(err));
  }
  size_t n = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
  bool ok = n == content.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) fail("");
  if (std::rename(tmp.c_str(), path.c_str()) != 0) fail("");
}

}  // namespace vorn
