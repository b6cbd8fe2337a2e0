// The allocator setting a run works under.
#pragma once

#include <cstdlib>

namespace vorn {

// A run builds and drops many large column vectors. Backing the heap with transparent huge
// pages and keeping freed memory for reuse cuts the page faults of a run by well over an order
// of magnitude. The C library reads these settings only when a process starts: run_vorn's small
// start program sets them and starts the program in its place, and the program run on its own
// restarts itself once (same arguments) with them set. Settings the user gave in GLIBC_TUNABLES
// are left alone, and when the restart is not possible the process simply goes on untuned. On
// Windows none of this applies.
inline constexpr const char* TUNED_ALLOCATOR_MARK = "VORN_ALLOCATOR_TUNED";
inline constexpr const char* TUNED_ALLOCATOR_TUNABLES =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=1073741824:"
    "glibc.malloc.trim_threshold=4294967295:glibc.malloc.top_pad=67108864";

// Puts the settings in the environment for the process that starts next, through
// `set(name, value)`; false when they are set already or the user gave settings of their own.
// (The start program, a POSIX program of its own, passes setenv; the program the platform's.)
template <class SetEnvironment>
bool set_tuned_allocator_environment(SetEnvironment set) {
  if (std::getenv(TUNED_ALLOCATOR_MARK) || std::getenv("GLIBC_TUNABLES")) return false;
  set(TUNED_ALLOCATOR_MARK, "1");
  set("GLIBC_TUNABLES", TUNED_ALLOCATOR_TUNABLES);
  return true;
}

// Restarts the program with the settings unless it runs under them (or the user's) already.
void restart_with_tuned_allocator(char** argv);

}  // namespace vorn
