// The column type rules: every operation on Int, Real, Bool and Object columns, with and
// without missing cells, checked on both the resulting type and the exact kind of every cell
// (an integer 9 and a real 9.0 write differently).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;
// A default-constructed Value is the missing cell. The cases compare it by kind and same_key like
// any other cell.
const Value M;  // a missing cell

// Builds failure-message text, prefixing each real cell with "r:" so reals stand out among integer
// cells.
std::string _show(const Cells& cells) {
  std::string s;
  for (const Value& v : cells) s += std::string(v.is_real() ? "r:" : "") + v.to_text() + " ";
  return s;
}

// Checks dtype and size, then every cell both by kind and by same_key, so an integer 1 where a
// real 1.0 is expected fails. The size ASSERT stops the loop from indexing past the end of got.
void _expect_column(const Column& got, Dtype dtype, const Cells& cells, const std::string& what) {
  EXPECT_EQ(got.dtype(), dtype) << what;
  ASSERT_EQ(got.size(), cells.size()) << what;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(got[i].kind(), cells[i].kind())
        << what << " cell " << i << ": " << _show(got.cells());
    EXPECT_TRUE(got[i].same_key(cells[i])) << what << " cell " << i << ": " << _show(got.cells());
  }
}

// Shared by the numeric, settled and with_gap tests.
struct BuildCase {
  std::string what;
  Cells in;
  Dtype before;  // settled(), with_gap(): the type before; numeric(): Int allows Int
  Dtype want;
  Cells out;
};

TEST(Column, NumericTypesNumbersAndGaps) {
  const BuildCase cases[] = {
      {"whole numbers", {Value(1), Value(2)}, Dtype::Int, Dtype::Int, {Value(1), Value(2)}},
      {"int not allowed", {Value(1), Value(2)}, Dtype::Real, Dtype::Real, {Value(1.0), Value(2.0)}},
      {"a gap", {Value(1), M}, Dtype::Int, Dtype::Real, {Value(1.0), M}},
      {"a fraction", {Value(1), Value(2.5)}, Dtype::Int, Dtype::Real, {Value(1.0), Value(2.5)}},
      {"a text", {Value(1), Value("x")}, Dtype::Int, Dtype::Object, {Value(1), Value("x")}},
      {"a boolean", {Value(true), Value(1)}, Dtype::Int, Dtype::Object, {Value(true), Value(1)}},
      {"no cells", {}, Dtype::Int, Dtype::Int, {}},
  };
  // numeric's flag says whether Int is allowed; without it, whole numbers come out as reals. A gap
  // or a fraction gives Real and widens each integer, e.g. 1 becomes 1.0. A text or a boolean
  // gives Object and leaves cells untouched. No cells gives Int.
  for (const auto& c : cases)
    _expect_column(Column::numeric(c.in, c.before == Dtype::Int), c.want, c.out, c.what);
}

TEST(Column, SettledAfterATransform) {
  const BuildCase cases[] = {
      {"object stays", {Value(1), Value(2)}, Dtype::Object, Dtype::Object, {Value(1), Value(2)}},
      {"int stays", {Value(1), Value(-1)}, Dtype::Int, Dtype::Int, {Value(1), Value(-1)}},
      {"int gains a gap", {Value(1), M}, Dtype::Int, Dtype::Real, {Value(1.0), M}},
      {"int gains a real",
       {Value(1), Value(0.5)},
       Dtype::Int,
       Dtype::Real,
       {Value(1.0), Value(0.5)}},
      {"int gains a text",
       {Value(1), Value("x")},
       Dtype::Int,
       Dtype::Object,
       {Value(1), Value("x")}},
      {"real stays real", {Value(1), Value(2)}, Dtype::Real, Dtype::Real, {Value(1.0), Value(2.0)}},
      {"real with a gap", {Value(1), M}, Dtype::Real, Dtype::Real, {Value(1.0), M}},
      {"bool gains an int",
       {Value(true), Value(5)},
       Dtype::Bool,
       Dtype::Object,
       {Value(true), Value(5)}},
  };
  // settled decides from the type before the transform. Object stays Object. Int widens to Real on
  // a gap or a real, and to Object on a text. Real holds gaps and turns ints into reals (2 becomes
  // 2.0). Bool with an int becomes Object.
  for (const auto& c : cases)
    _expect_column(Column::settled(c.in, c.before), c.want, c.out, c.what);
}

TEST(Column, WithGapPromotesIntAndBool) {
  const BuildCase cases[] = {
      {"int", {Value(1), M}, Dtype::Int, Dtype::Real, {Value(1.0), M}},
      {"real", {Value(1.5), M}, Dtype::Real, Dtype::Real, {Value(1.5), M}},
      {"bool", {Value(true), M}, Dtype::Bool, Dtype::Object, {Value(true), M}},
      {"object", {Value("a"), M}, Dtype::Object, Dtype::Object, {Value("a"), M}},
  };
  // with_gap moves Int to Real and Bool to Object, since neither holds a gap. Real and Object are
  // unchanged.
  for (const auto& c : cases)
    _expect_column(Column::with_gap(c.in, c.before), c.want, c.out, c.what);
}

TEST(Column, InferTypesLikeTheReader) {
  struct Case {
    std::string what;
    Cells in;
    Dtype want;
    Cells out;
  } cases[] = {
      {"whole reals become ints", {Value(1), Value(2.0)}, Dtype::Int, {Value(1), Value(2)}},
      {"a gap", {Value(1), M}, Dtype::Real, {Value(1.0), M}},
      {"a fraction", {Value(1), Value(0.5)}, Dtype::Real, {Value(1.0), Value(0.5)}},
      {"beyond the integer range", {Value(1e19)}, Dtype::Real, {Value(1e19)}},
      {"booleans", {Value(true), Value(false)}, Dtype::Bool, {Value(true), Value(false)}},
      {"booleans and a gap", {Value(true), M}, Dtype::Object, {Value(true), M}},
      {"a text", {Value(1), Value("x")}, Dtype::Object, {Value(1), Value("x")}},
      {"no cells", {}, Dtype::Int, {}},
  };
  // infer turns whole reals into ints (2.0 becomes 2) when every cell is whole and in range. 1e19
  // is past the integer range, so that column stays Real. Booleans alone give Bool, but booleans
  // with a gap give Object, not Real. An empty list gives Int.
  for (const auto& c : cases) _expect_column(Column::infer(c.in), c.want, c.out, c.what);
}

TEST(Column, FromNumbersReadsTextsOrRefuses) {
  struct Case {
    std::string what;
    Column in;
    std::optional<Dtype> want;  // none: refused
    Cells out;
  } cases[] = {
      {"numeric texts", Column({Value("1"), Value(" 2 ")}), Dtype::Int, {Value(1), Value(2)}},
      {"texts and a gap", Column({Value("1"), M}), Dtype::Real, {Value(1.0), M}},
      {"a fraction", Column({Value("1.5"), Value(2)}), Dtype::Real, {Value(1.5), Value(2.0)}},
      {"a real column", Column({Value(1.0), M}, Dtype::Real), Dtype::Real, {Value(1.0), M}},
      {"booleans as integers",
       Column({Value(true), Value(false)}, Dtype::Bool),
       Dtype::Int,
       {Value(1), Value(0)}},
      {"a word", Column({Value("1"), Value("x")}), std::nullopt, {}},
      {"an empty text", Column({Value("")}), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // from_numbers parses texts after trimming spaces (" 2 " reads as 2). It widens to Real on a
    // gap or a fraction, turns booleans into 1 and 0, and returns nullopt if any text is a word or
    // empty. The ASSERT keeps *c.want and *got from being read on a mismatch.
    std::optional<Column> got = Column::from_numbers(c.in);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) _expect_column(*got, *c.want, c.out, c.what);
  }
}

// Shared by the set and fill_missing tests.
struct ChangeCase {
  std::string what;
  Column in;
  size_t row;  // set(): the row set; fill_missing(): unused
  Value v;
  Dtype want;
  Cells out;
};

TEST(Column, SetWidensOnlyAsFarAsTheCellNeeds) {
  const ChangeCase cases[] = {
      {"int keeps an int",
       Column({Value(1), Value(2)}, Dtype::Int),
       1,
       Value(3),
       Dtype::Int,
       {Value(1), Value(3)}},
      {"int gets a gap",
       Column({Value(1), Value(2)}, Dtype::Int),
       1,
       M,
       Dtype::Real,
       {Value(1.0), M}},
      {"int gets a real",
       Column({Value(1), Value(2)}, Dtype::Int),
       0,
       Value(2.5),
       Dtype::Real,
       {Value(2.5), Value(2.0)}},
      {"int gets a text",
       Column({Value(1), Value(2)}, Dtype::Int),
       1,
       Value("x"),
       Dtype::Object,
       {Value(1), Value("x")}},
      {"real gets an int",
       Column({Value(1.5), M}, Dtype::Real),
       1,
       Value(2),
       Dtype::Real,
       {Value(1.5), Value(2.0)}},
      {"real gets a text",
       Column({Value(1.5), M}, Dtype::Real),
       1,
       Value("x"),
       Dtype::Object,
       {Value(1.5), Value("x")}},
      {"bool keeps a bool",
       Column({Value(true), Value(true)}, Dtype::Bool),
       1,
       Value(false),
       Dtype::Bool,
       {Value(true), Value(false)}},
      {"bool gets a gap",
       Column({Value(true), Value(true)}, Dtype::Bool),
       1,
       M,
       Dtype::Object,
       {Value(true), M}},
      {"bool gets an int",
       Column({Value(true), Value(true)}, Dtype::Bool),
       0,
       Value(1),
       Dtype::Object,
       {Value(1), Value(true)}},
      {"object takes anything",
       Column({Value("a"), Value(1)}),
       0,
       Value(2.5),
       Dtype::Object,
       {Value(2.5), Value(1)}},
  };
  // Each case is copied, since set changes the column and the array is const.
  for (auto c : cases) {
    // set widens only as far as the new cell needs. An Int column goes to Real for a gap or a
    // real, converting its other cells (2 becomes 2.0), and to Object for a text. A Real column
    // turns an incoming int into a real, or goes to Object for a text. A Bool column goes to
    // Object for a gap or an int.
    c.in.set(c.row, c.v);
    _expect_column(c.in, c.want, c.out, c.what);
  }
}

TEST(Column, FillMissingKeepsTheTypeRight) {
  const ChangeCase cases[] = {
      {"real with a number",
       Column({Value(1.5), M}, Dtype::Real),
       0,
       Value(-9),
       Dtype::Real,
       {Value(1.5), Value(-9.0)}},
      {"real with a text",
       Column({Value(1.5), M}, Dtype::Real),
       0,
       Value("Overall"),
       Dtype::Object,
       {Value(1.5), Value("Overall")}},
      {"real without a gap",
       Column({Value(1.5), Value(2.5)}, Dtype::Real),
       0,
       Value("Overall"),
       Dtype::Real,
       {Value(1.5), Value(2.5)}},
      {"int has no gap",
       Column({Value(1), Value(2)}, Dtype::Int),
       0,
       Value("x"),
       Dtype::Int,
       {Value(1), Value(2)}},
      {"bool has no gap",
       Column({Value(true)}, Dtype::Bool),
       0,
       Value("x"),
       Dtype::Bool,
       {Value(true)}},
      {"object",
       Column({Value("a"), M, M}),
       0,
       Value(-9),
       Dtype::Object,
       {Value("a"), Value(-9), Value(-9)}},
  };
  for (auto c : cases) {
    // fill_missing replaces every gap: a number keeps a Real column Real (-9 becomes -9.0), while
    // a text makes it Object. A Real column without gaps, and Int and Bool columns, which hold
    // none, keep their type and cells even when the fill is text.
    c.in.fill_missing(c.v);
    _expect_column(c.in, c.want, c.out, c.what);
  }
}

TEST(Column, TakeCellsHandsThemOver) {
  Column c({Value(1), Value(2)}, Dtype::Int);
  // take_cells moves the cells out and leaves the column empty.
  Cells cells = c.take_cells();
  EXPECT_EQ(cells.size(), 2u);
  EXPECT_EQ(c.size(), 0u);
}

TEST(Column, CellsThatDoNotFitTheTypeAreCaughtInDebugBuilds) {
  // The explicit-dtype constructor checks each cell in debug builds: a gap in Int, an integer in
  // Real, or an integer in Bool aborts with "does not fit". In other builds EXPECT_DEBUG_DEATH
  // only runs the statement.
  EXPECT_DEBUG_DEATH(Column({Value(1), M}, Dtype::Int), "does not fit");
  EXPECT_DEBUG_DEATH(Column({Value(1)}, Dtype::Real), "does not fit");
  EXPECT_DEBUG_DEATH(Column({Value(1)}, Dtype::Bool), "does not fit");
}

// A boolean stays a boolean and an integer an integer; types that would convert silently do
// not construct a value at all.
static_assert(std::is_constructible_v<Value, bool>);
static_assert(std::is_constructible_v<Value, int>);
static_assert(std::is_constructible_v<Value, long long>);
// short, unsigned, char and size_t are refused outright rather than promoted. The long literal 0L
// used below is accepted.
static_assert(!std::is_constructible_v<Value, short>);
static_assert(!std::is_constructible_v<Value, unsigned>);
static_assert(!std::is_constructible_v<Value, char>);
static_assert(!std::is_constructible_v<Value, size_t>);
// Text literals construct a Value, as Value("x") shows, but a pointer to int does not. A pointer
// to std::string does not even convert implicitly.
static_assert(!std::is_constructible_v<Value, const int*>);
static_assert(!std::is_convertible_v<const std::string*, Value>);

TEST(Value, BooleanStaysBoolean) {
  struct Case {
    Value v;
    Value::Kind kind;
    std::string text;
  } cases[] = {
      {Value(true), Value::Kind::Bool, "True"}, {Value(false), Value::Kind::Bool, "False"},
      {Value(1), Value::Kind::Int, "1"},        {Value(0L), Value::Kind::Int, "0"},
      {Value(1.0), Value::Kind::Real, "1.0"},   {Value::boolean(true), Value::Kind::Bool, "True"},
  };
  // to_text writes booleans as True and False and whole reals with a trailing ".0", so 1 and 1.0
  // read differently. Value::boolean(true) matches Value(true).
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.kind(), c.kind) << c.text;
    EXPECT_EQ(c.v.to_text(), c.text);
  }
  // Brace-initialising the vector from true and false keeps both as Bool cells rather than
  // integers.
  Cells bools = {true, false};
  EXPECT_TRUE(bools[0].is_bool() && bools[0].as_bool());
  EXPECT_TRUE(bools[1].is_bool() && !bools[1].as_bool());
}

TEST(Value, TypedReadsOfAnotherKindAreCaughtInDebugBuilds) {
  // Typed reads check the kind in debug builds and abort with these messages. Reading a boolean
  // with as_int is the allowed exception.
  EXPECT_DEBUG_DEATH((void)Value("x").as_int(), "not an integer");
  EXPECT_DEBUG_DEATH((void)Value(1).as_real(), "not a real");
  EXPECT_DEBUG_DEATH((void)Value(1).as_bool(), "not a boolean");
  EXPECT_DEBUG_DEATH((void)Value(1.5).as_text(), "not a text");
  EXPECT_DEBUG_DEATH((void)Value("x").as_tuple(), "not a tuple");
  EXPECT_EQ(Value(true).as_int(), 1);  // a boolean reads as the integer 1 or 0
}

}  // namespace
}  // namespace vorn
