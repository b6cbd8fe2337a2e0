#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vorn {

size_t default_threads() {
  size_t cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, MAX_DEFAULT_THREADS);
}

std::vector<std::exception_ptr> run_parallel(size_t count, size_t threads,
                                             const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      try {
        task(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  size_t helpers = std::min(std::max<size_t>(threads, 1), count) - (count > 0 ? 1 : 0);
  std::vector<std::jthread> pool;
  pool.reserve(helpers);
  try {
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one share the work.
  }
  work();
  pool.clear();  // joins
  return errors;
}

void run_parallel_or_throw(size_t count, size_t threads, const std::function<void(size_t)>& task) {
  for (const std::exception_ptr& e : run_parallel(count, threads, task))
    if (e) std::rethrow_exception(e);
}

}  // namespace vorn
