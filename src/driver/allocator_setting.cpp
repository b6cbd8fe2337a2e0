#include "driver/allocator_setting.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vorn {

#ifdef _WIN32

// The Windows heap has no start-time settings of this kind: the program runs as it starts.
void restart_with_tuned_allocator(char**) {}

#else

void restart_with_tuned_allocator(char** argv) {
  if (!set_tuned_allocator_environment()) return;
  ::execv("/proc/self/exe", argv);
  ::unsetenv("GLIBC_TUNABLES");
}

#endif

}  // namespace vorn
