// The start program: tunes the allocator, then hands the command line to the driver.
#include "driver/main.hpp"

#include <unistd.h>

#include <cstdlib>

namespace {

// A run builds and drops many large column vectors. Backing the heap with transparent huge
// pages and keeping freed memory for reuse cuts the page faults of a run by well over an order
// of magnitude. The C library reads these settings only when a process starts, so the program
// restarts itself once with them set. Settings the user gave are left alone, and when the
// restart is not possible the run simply goes on untuned.
void _restart_with_tuned_allocator(char** argv) {
  if (std::getenv("VORN_ALLOCATOR_TUNED") || std::getenv("GLIBC_TUNABLES")) return;
  ::setenv("VORN_ALLOCATOR_TUNED", "1", 1);
  ::setenv("GLIBC_TUNABLES",
           "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=1073741824:"
           "glibc.malloc.trim_threshold=4294967295:glibc.malloc.top_pad=67108864",
           1);
  ::execv("/proc/self/exe", argv);
  ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char** argv) {
  _restart_with_tuned_allocator(argv);
  return vorn::main(argc, argv);
}
