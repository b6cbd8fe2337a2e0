// The allocator setting a run works under.
#pragma once

namespace vorn {

// A run builds and drops many large column vectors. Backing the heap with transparent huge
// pages and keeping freed memory for reuse cuts the page faults of a run by well over an order
// of magnitude. The C library reads these settings only when a process starts, so this restarts
// the program once (same arguments) with them set. Settings the user gave in GLIBC_TUNABLES are
// left alone, and when the restart is not possible the process simply goes on untuned. On Windows
// this does nothing.
void restart_with_tuned_allocator(char** argv);

}  // namespace vorn
