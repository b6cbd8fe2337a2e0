// Running independent pieces of work on a few threads. A run hands each step's pieces (cohort
// sheets, analysis datasets) to run_parallel and then takes their results in their own order, so
// what it writes and logs does not depend on how many threads ran them.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace vorn {

// Most threads a run uses when not told otherwise, however many cores the machine has.
inline constexpr size_t MAX_DEFAULT_THREADS = 8;

// The machine's cores, at least 1 and at most MAX_DEFAULT_THREADS.
size_t default_threads();

// Runs task(0) to task(count - 1), each exactly once, on at most `threads` threads (the calling
// thread among them; 1 or 0 runs them one after the other on the calling thread, in order).
// Returns what each task threw, by index (null where it returned). When the system refuses a
// thread, the threads already running share the work.
std::vector<std::exception_ptr> run_parallel(size_t count, size_t threads,
                                             const std::function<void(size_t)>& task);

// run_parallel, then rethrows the failure of the lowest index, as a loop over the tasks in order
// would have stopped at it.
void run_parallel_or_throw(size_t count, size_t threads, const std::function<void(size_t)>& task);

}  // namespace vorn
