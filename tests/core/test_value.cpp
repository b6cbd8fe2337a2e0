/*
 * Checks the Value type's equality, hashing, reading as a number and text form, then how Column
 * picks a type for its cells and how Table replaces, drops and selects columns and rows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {
namespace {

TEST(Value, EqualityFollowsValueSemantics) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_EQ(Value("a"), Value(std::string("a")));
  EXPECT_EQ(Value::tuple({"3", "Law"}), Value::tuple({"3", "Law"}));
  EXPECT_NE(Value::tuple({"3"}), Value("3"));
  EXPECT_EQ(Value(true), Value::boolean(true));
  EXPECT_NE(Value(true), Value(1));
  EXPECT_NE(Value(false), Value(0.0));
  // A missing value is unequal even to itself, yet same_key treats two missing values as one key,
  // and a NaN real counts as missing.
  EXPECT_NE(Value(), Value());
  EXPECT_TRUE(Value().same_key(Value()));
  EXPECT_TRUE(Value(std::nan("")).is_missing());
}

// Values that compare equal must hash alike, so 7 and 7.0 share a hash; a text spelling the same
// number does not.
TEST(Value, HashAgreesWithEquality) {
  EXPECT_EQ(Value(7).hash(), Value(7.0).hash());
  EXPECT_EQ(Value("x").hash(), Value(std::string_view("x")).hash());
  EXPECT_NE(Value(7).hash(), Value("7").hash());
}

TEST(Value, ReadAsNumber) {
  struct Case {
    Value in;
    Value want;
  } cases[] = {{Value(3), Value(3)},       {Value(2.5), Value(2.5)}, {Value(" 650 "), Value(650)},
               {Value("1.5"), Value(1.5)}, {Value("-3"), Value(-3)}, {Value("abc"), Value()},
               {Value(""), Value()},       {Value(), Value()}};
  // Only the kind is compared for missing results, because missing values never compare equal.
  for (const auto& c : cases) {
    Value got = c.in.to_number();
    EXPECT_EQ(got.kind(), c.want.kind()) << c.in.to_text();
    if (!c.want.is_missing()) {
      EXPECT_EQ(got, c.want) << c.in.to_text();
    }
  }
}

TEST(Value, TextForm) {
  EXPECT_EQ(Value(-103).to_text(), "-103");
  EXPECT_EQ(Value(7.0).to_text(), "7.0");
  EXPECT_EQ(Value("Law").to_text(), "Law");
  EXPECT_EQ(Value::tuple({"3", "Law"}).to_text(), "('3', 'Law')");
}

// An int and a whole real give an Int column, a missing value turns ints into Real, and a text
// makes it Object while each cell keeps its own kind.
TEST(Column, InferTypesLikeTheReader) {
  Column a = Column::infer({Value(1), Value(2.0)});
  EXPECT_EQ(a.dtype(), Dtype::Int);
  EXPECT_TRUE(a[1].is_int());
  Column b = Column::infer({Value(1), Value()});
  EXPECT_EQ(b.dtype(), Dtype::Real);
  EXPECT_TRUE(b[0].is_real());
  Column c = Column::infer({Value(1), Value("x")});
  EXPECT_EQ(c.dtype(), Dtype::Object);
  EXPECT_TRUE(c[0].is_int());
}

// Replacing an existing name keeps its position, a column of another length is refused, and
// take_rows follows the given row order.
TEST(Table, SetReplaceDropAndTake) {
  Table t;
  t.set("a", Column::infer({Value(1), Value(2), Value(3)}));
  t.set("b", Column({Value("x"), Value("y"), Value("z")}));
  t.set("a", Column::infer({Value(4), Value(5), Value(6)}));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(t.set("c", Column({Value(1)})), std::invalid_argument);
  Table u = t.take_rows({2, 0});
  EXPECT_EQ(u.at(0, "b"), Value("z"));
  EXPECT_EQ(u.at(1, "a"), Value(4));
  t.drop("a");
  EXPECT_FALSE(t.has("a"));
  EXPECT_EQ(t.index_of("b"), 0);
  EXPECT_THROW(t.col("a"), std::out_of_range);
}

}  // namespace
}  // namespace vorn
