/*
 * Checks that KeyCodes::sorted_order puts row keys in the order that KeyCodes::less gives, both
 * for keys whose columns pack into one integer and for wider ones. Keys are made with row_key
 * first, and rank is called before any comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "post_processing/key_codes.hpp"

namespace vorn {
namespace {

// Keys over `ncols` columns of mixed texts and numbers, `distinct` values per column.
std::vector<RowKey> random_keys(KeyCodes& kc, size_t ncols, int distinct, size_t n) {
  std::mt19937 rng(11);
  std::vector<RowKey> keys;
  std::vector<Value> cells(ncols);
  std::vector<const Column*> cols;
  // These are one-row columns, overwritten for each key, and row_key reads row 0. Every third
  // value is text and the rest are numbers around zero, for example -5 to 4 for 10 values.
  std::vector<Column> store(ncols, Column(std::vector<Value>(1)));
  for (const Column& c : store) cols.push_back(&c);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < ncols; ++c) {
      int v = static_cast<int>(rng() % static_cast<unsigned>(distinct));
      store[c][0] = v % 3 == 0 ? Value("t" + std::to_string(v)) : Value(v - distinct / 2);
    }
    keys.push_back(kc.row_key(cols, 0));
  }
  // Duplicates are removed so the std::sort below has a single right order, and the shuffle keeps
  // the input unsorted.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

TEST(KeyCodes, SortedOrderFollowsLessWithPackedAndWideKeys) {
  // 6 columns of 10 values fit a packed integer; 8 columns of 600 values do not.
  for (auto [ncols, distinct] : {std::pair<size_t, int>{6, 10}, {8, 600}}) {
    KeyCodes kc(ncols);
    std::vector<RowKey> keys = random_keys(kc, ncols, distinct, 3000);
    kc.rank();
    std::vector<uint32_t> expected(keys.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::sort(expected.begin(), expected.end(),
              [&](uint32_t a, uint32_t b) { return kc.less(keys[a], keys[b]); });
    EXPECT_EQ(kc.sorted_order(keys), expected) << ncols;
  }
}

}  // namespace
}  // namespace vorn
