// run_vorn on Linux: a small start program. It sets the allocator's start-time settings (the C
// library reads them only as a process starts) and starts the program itself,
// run_vorn_program in the same folder, in its place: the program is loaded once, already
// tuned, rather than loaded, then restarted and loaded again. Arguments, process and exit
// status are the program's own.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/allocator_setting.hpp"

namespace {

constexpr const char* PROGRAM = "run_vorn_program";
constexpr int STATUS_UNEXPECTED = 3;

}  // namespace

int main(int, char** argv) {
  vorn::set_tuned_allocator_environment(
      [](const char* name, const char* value) { ::setenv(name, value, 1); });
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) path[n] = '\0';
  char* slash = n > 0 ? std::strrchr(path, '/') : nullptr;
  if (!slash || static_cast<size_t>(slash + 1 - path) + std::strlen(PROGRAM) >= sizeof path) {
    std::fprintf(stderr, "run_vorn: cannot find the folder of this program\n");
    return STATUS_UNEXPECTED;
  }
  std::strcpy(slash + 1, PROGRAM);
  ::execv(path, argv);
  std::fprintf(stderr, "run_vorn: cannot start %s: %s\n", path, std::strerror(errno));
  return STATUS_UNEXPECTED;
}
