#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/memo.hpp"

namespace vorn {
namespace {

// Each key is worked out once, later calls give the kept value, and a failed attempt keeps
// nothing (the next call tries again).
TEST(Memoized, OncePerKeyAndNothingKeptFromAFailure) {
  absl::flat_hash_map<int, std::string> made;
  int calls = 0;
  auto make = [&](int k) {
    return [&calls, k] {
      ++calls;
      return "v" + std::to_string(k);
    };
  };
  EXPECT_EQ(memoized(made, 1, make(1)), "v1");
  EXPECT_EQ(memoized(made, 2, make(2)), "v2");
  EXPECT_EQ(memoized(made, 1, make(99)), "v1");
  EXPECT_EQ(calls, 2);

  EXPECT_THROW(memoized(made, 3, []() -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_FALSE(made.contains(3));
  EXPECT_EQ(memoized(made, 3, make(3)), "v3");
}

}  // namespace
}  // namespace vorn
