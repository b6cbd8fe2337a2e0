#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vorn {
namespace {

// Threads that stay after the step that started them and take part in the next ones: starting
// a thread costs tens of microseconds, and a run has some thirty parallel steps.
//
// A call offers its work to as many workers as it wants helpers (starting workers when too few
// wait), runs the work itself as well, then takes back the offers no worker took and waits for
// the workers that did. A worker runs the work of one offer at a time; a call made from a worker
// (a step within a step) offers its work the same way, and idle workers join it.
class Workers {
 public:
  // Never destroyed: workers may still be waiting for work when the process ends.
  static Workers& instance() {
    static Workers* workers = new Workers;
    return *workers;
  }

  // Runs `work` on the calling thread and on up to `helpers` workers; returns once every
  // thread that ran it has returned from it. `work` must not throw.
  void run(const std::function<void()>& work, size_t helpers) {
    Call call{&work};
    if (helpers > 0) _offer(call, helpers);
    work();
    if (helpers > 0) _withdraw(call);
  }

 private:
  struct Call {
    const std::function<void()>* work;
    size_t running = 0;  // workers in the work (guarded by mutex_)
  };

  // Most workers ever started; past it a call runs with the workers there are.
  static constexpr size_t MAX_WORKERS = 256;

  void _offer(Call& call, size_t helpers) {
    std::unique_lock<std::mutex> lock(mutex_);
    offers_.insert(offers_.end(), helpers, &call);
    while (waiting_ < offers_.size() && started_ < MAX_WORKERS) {
      try {
        std::thread([this] { _serve(); }).detach();
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones there are share the work
      }
      ++started_;
      ++waiting_;
    }
    lock.unlock();
    offered_.notify_all();
  }

  void _withdraw(Call& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::erase(offers_, &call);
    finished_.wait(lock, [&] { return call.running == 0; });
  }

  void _serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      offered_.wait(lock, [&] { return !offers_.empty(); });
      Call* call = offers_.front();
      offers_.pop_front();
      ++call->running;
      --waiting_;
      lock.unlock();
      (*call->work)();
      lock.lock();
      ++waiting_;
      if (--call->running == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable offered_, finished_;
  std::deque<Call*> offers_;  // one entry per helper a call still wants
  size_t started_ = 0;        // workers started
  size_t waiting_ = 0;        // workers started and not in a call's work
};

}  // namespace

size_t default_threads() {
  size_t cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, MAX_DEFAULT_THREADS);
}

std::vector<std::exception_ptr> run_parallel(size_t count, size_t threads,
                                             const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<size_t> next{0};
  const std::function<void()> work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      try {
        task(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  const size_t helpers = std::min(std::max<size_t>(threads, 1), count) - (count > 0 ? 1 : 0);
  Workers::instance().run(work, helpers);
  return errors;
}

void run_parallel_or_throw(size_t count, size_t threads, const std::function<void(size_t)>& task) {
  for (const std::exception_ptr& e : run_parallel(count, threads, task))
    if (e) std::rethrow_exception(e);
}

}  // namespace vorn
