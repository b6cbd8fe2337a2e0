// Running independent pieces of work on a few threads. A run hands each step's pieces (cohort
// sheets, analysis datasets) to run_parallel and then takes their results in their own order, so
// what it writes and logs does not depend on how many threads ran them.
#pragma once

#include <atomic>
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

// Threads a step may start beside the ones running its pieces of work, within the run's cap: a
// piece of work takes one for a helper while one is free and gives it back when the helper ends;
// a thread that has no piece of work left to run offers itself.
class SpareThreads {
 public:
  explicit SpareThreads(size_t free = 0) : free_(free) {}
  SpareThreads(const SpareThreads&) = delete;
  SpareThreads& operator=(const SpareThreads&) = delete;

  // Takes a free thread; false when none is free.
  bool try_take() {
    size_t n = free_.load();
    while (n > 0)
      if (free_.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }
  void give_back() { free_.fetch_add(1); }

 private:
  std::atomic<size_t> free_;
};

// run_parallel, then rethrows the failure of the lowest index, as a loop over the tasks in order
// would have stopped at it.
void run_parallel_or_throw(size_t count, size_t threads, const std::function<void(size_t)>& task);

}  // namespace vorn
