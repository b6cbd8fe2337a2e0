#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "core/key_codes.hpp"

namespace vorn {
namespace {

// Keys over `ncols` columns of mixed texts and numbers, `distinct` values per column.
std::vector<RowKey> random_keys(KeyCodes& kc, size_t ncols, int distinct, size_t n) {
  std::mt19937 rng(11);
  std::vector<RowKey> keys;
  std::vector<Value> cells(ncols);
  std::vector<const Column*> cols;
  std::vector<Column> store(ncols, Column(std::vector<Value>(1)));
  for (const Column& c : store) cols.push_back(&c);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < ncols; ++c) {
      int v = static_cast<int>(rng() % static_cast<unsigned>(distinct));
      store[c].set(0, v % 3 == 0 ? Value("t" + std::to_string(v)) : Value(v - distinct / 2));
    }
    keys.push_back(kc.row_key(cols, 0));
  }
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

TEST(ValueLess, OrdersNumbersThenTextsThenTuplesThenMissing) {
  // Each value sorts strictly before the next; a tuple orders part by part, so ('a', 'x')
  // comes before ('a b',) although its text form "('a', 'x')" would not.
  const std::vector<Value> ascending = {
      Value(-101),           Value::boolean(false), Value(0.5), Value(2),
      Value("-1"),           Value("Overall"),      Value("a"), Value::tuple({"a", "x"}),
      Value::tuple({"a b"}), Value::tuple({"b"}),   Value()};
  for (size_t i = 0; i < ascending.size(); ++i)
    for (size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(value_less(ascending[i], ascending[j]), i < j)
          << ascending[i].to_text() << " vs " << ascending[j].to_text();
  EXPECT_FALSE(value_less(Value(1), Value(1.0)));
  EXPECT_FALSE(value_less(Value(1.0), Value(1)));
}

TEST(EncodeColumn, NumbersDistinctValuesInFirstAppearanceWithMissingAsAValue) {
  Column c({Value("b"), Value(1), Value(), Value(1.0), Value("b"), Value(), Value(2)});
  ColumnCodes codes = encode_column(c);
  EXPECT_EQ(codes.code, (std::vector<uint32_t>{0, 1, 2, 1, 0, 2, 3}));
  ASSERT_EQ(codes.value.size(), 4u);
  EXPECT_TRUE(codes.value[0].is_text());
  EXPECT_TRUE(codes.value[1].is_int());  // the first of 1 and 1.0
  EXPECT_TRUE(codes.value[2].is_missing());
  EXPECT_EQ(codes.value[3], Value(2));
}

}  // namespace
}  // namespace vorn
