#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.hpp"
#include "core/value.hpp"

namespace vorn {
namespace {

TEST(RunParallel, RunsEveryTaskOnceWhateverTheThreads) {
  for (size_t threads : {0u, 1u, 2u, 3u, 16u}) {
    for (size_t count : {0u, 1u, 5u, 40u}) {
      std::vector<std::atomic<int>> runs(count);
      auto errors = run_parallel(count, threads, [&](size_t i) { ++runs[i]; });
      ASSERT_EQ(errors.size(), count);
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "task " << i << ", " << threads << " threads";
        EXPECT_FALSE(errors[i]);
      }
    }
  }
}

// Steps within steps (a task that runs its own parallel step) share the threads: every inner
// task runs once, whatever the threads of the outer and inner steps, many times over.
TEST(RunParallel, StepsWithinStepsRunEveryTaskOnce) {
  for (size_t outer_threads : {2u, 3u, 8u})
    for (size_t inner_threads : {1u, 2u, 4u})
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(6 * 7);
        run_parallel_or_throw(6, outer_threads, [&](size_t o) {
          run_parallel_or_throw(7, inner_threads, [&](size_t i) { ++runs[o * 7 + i]; });
        });
        for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "task " << k;
      }
}

TEST(RunParallel, OneThreadRunsTheTasksInOrderOnTheCaller) {
  std::vector<size_t> order;
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  run_parallel(6, 1, [&](size_t i) {
    order.push_back(i);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(elsewhere);
}

// A failing task does not stop the others; its failure is kept at its index, and the
// rethrowing form raises the failure of the lowest index, as a loop in order would.
TEST(RunParallel, KeepsEachFailureAtItsIndex) {
  for (size_t threads : {1u, 4u}) {
    std::atomic<int> ran{0};
    auto task = [&](size_t i) {
      ++ran;
      if (i == 2 || i == 5) throw std::runtime_error("task " + std::to_string(i));
    };
    auto errors = run_parallel(8, threads, task);
    EXPECT_EQ(ran.load(), 8);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<bool>(errors[i]), i == 2 || i == 5);
    try {
      run_parallel_or_throw(8, threads, task);
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 2");
    }
  }
}

TEST(RunParallel, DefaultThreadsFollowTheMachineWithinBounds) {
  EXPECT_GE(default_threads(), 1u);
  EXPECT_LE(default_threads(), MAX_DEFAULT_THREADS);
}

// Texts interned on several threads at once: one id per text, the same on every thread, and
// each id reads back its text from any thread.
TEST(RunParallel, InterningIsSharedAcrossThreads) {
  const size_t TEXTS = 20000, THREADS = 4;
  std::vector<std::vector<TextId>> ids(THREADS, std::vector<TextId>(TEXTS));
  run_parallel(THREADS, THREADS, [&](size_t t) {
    // Each thread walks the texts from its own starting point, so that they race to add them.
    for (size_t k = 0; k < TEXTS; ++k) {
      size_t i = (k + t * TEXTS / THREADS) % TEXTS;
      ids[t][i] = intern_text("parallel text " + std::to_string(i));
    }
  });
  for (size_t t = 1; t < THREADS; ++t) EXPECT_EQ(ids[t], ids[0]) << "thread " << t;
  EXPECT_NO_THROW(run_parallel_or_throw(THREADS, THREADS, [&](size_t t) {
    for (size_t i = t; i < TEXTS; i += THREADS)
      if (text_of(ids[0][i]) != "parallel text " + std::to_string(i))
        throw std::runtime_error("wrong text for " + std::to_string(i));
  }));
  EXPECT_EQ(Value("parallel text 7"), Value::from_text_id(ids[0][7]));
}

}  // namespace
}  // namespace vorn
