#include "driver/allocator_setting.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>

namespace vorn {

#ifdef _WIN32

// The Windows heap has no start-time settings of this kind: the program runs as it starts.
void restart_with_tuned_allocator(char**) {}

#else

void restart_with_tuned_allocator(char** argv) {
  if (std::getenv("VORN_ALLOCATOR_TUNED") || std::getenv("GLIBC_TUNABLES")) return;
  ::setenv("VORN_ALLOCATOR_TUNED", "1", 1);
  ::setenv("GLIBC_TUNABLES",
           "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=1073741824:"
           "glibc.malloc.trim_threshold=4294967295:glibc.malloc.top_pad=67108864",
           1);
  ::execv("/proc/self/exe", argv);
  ::unsetenv("GLIBC_TUNABLES");
}

#endif

}  // namespace vorn
