/*
 * Tests the aggregation engine: how the template expands fixed dimensions and subgroups into
 * output rows, how bins are normalised, and what run_aggregation yields on small hand-built tables
 * whose counts, sums and means can be traced by hand. In the template, -101 marks a dimension left
 * ungrouped, which appears as "Overall" in output keys. Output rows are found by their key texts
 * through _row. The synthetic lookups check that the fast and reference paths give identical
 * tables. Further cases probe exact summation, sums that exceed 64-bit integers, and the refusal
 * of sums beyond the range of doubles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "aggregator/aggregation_engine.hpp"
#include "synthetic_lookups.hpp"

namespace vorn {
namespace {

// Builds a ValueList of integers so that listed codes can be written inline.
ValueList _ints(std::initializer_list<int> xs) {
  ValueList v;
  for (int x : xs) v.emplace_back(x);
  return v;
}

// The text of every cell, used to compare a column's run of keys as strings.
std::vector<std::string> _texts_of(const Column& c) {
  std::vector<std::string> out;
  for (const Value& v : c.cells) out.push_back(v.to_text());
  return out;
}

// A one-task map under one tab.
AggregationMap _one(const std::string& tab, const std::string& var, AggFunc func,
                    std::optional<FixedSpec> fixed, std::optional<SubgroupSpec> sub,
                    bool zero = false) {
  // Every task lands under domain "D"; no check below reads the domain name.
  AggregationMap m;
  AggTaskDef d;
  d.fixed = std::move(fixed);
  d.subgroups = std::move(sub);
  d.include_zero = zero;
  m[tab]["D"].insert_or_assign(AggTask{var, tab, func}, d);
  return m;
}

// The row whose seven key texts match, or -1.
int _row(const Table& t, std::vector<std::string> key) {
  // Only the first key.size() of these columns are compared, in this order, so a shorter key
  // matches on a prefix; the first matching row wins.
  static const char* cols[] = {"race_eth",          "sex",           "field", "credlevel",
                               "subgroup_variable", "subgroup_value"};
  for (size_t r = 0; r < t.num_rows(); ++r) {
    bool ok = true;
    for (size_t k = 0; k < key.size(); ++k) ok = ok && t.col(cols[k])[r].to_text() == key[k];
    if (ok) return static_cast<int>(r);
  }
  return -1;
}

TEST(AggregationTemplate, SimpleSubgroupRowCounts) {
  FixedSpec fixed{{"race_eth", _ints({1, 2})}, {"sex", _ints({0, 1})}};
  const auto& dims = detail::default_fixed_dims();
  auto simple = detail::expand_simple_subgroup("T", "x", _ints({1, 2}), fixed, dims);
  auto fixed_only = detail::expand_fixed_only_rows("T", fixed, dims);
  // Grouping sets over race_eth and sex give 1 + 2 + 2 + 4 = 9 key combinations; two subgroup
  // values make 18 rows.
  EXPECT_EQ(simple.size(), 18u);
  // Fixed-only rows leave out the all-ungrouped combination: 2 + 2 + 4 = 8.
  EXPECT_EQ(fixed_only.size(), 8u);
  AggRule r;
  r.tab = r.dataset_name = "T";
  r.fixed_spec = fixed;
  r.subgroup_spec = SubgroupSpec{{"x", SubgroupDef{_ints({1, 2}), false, {}}}};
  auto all = detail::expand_task_template(r, dims);
  // 18 + 8 + the single overall row = 27, with the overall row last at index 26.
  ASSERT_EQ(all.size(), 27u);
  // No dimension first, then race_eth alone with v fastest.
  EXPECT_EQ(all[0].dims[0], Value(-101));
  EXPECT_EQ(all[0].subgroup_value, Value(1));
  // Index 2 is race_eth 1 with subgroup value 1, and index 3 the same race with value 2.
  EXPECT_EQ(all[2].dims[0], Value(1));
  EXPECT_EQ(all[2].dims[1], Value(-101));
  EXPECT_EQ(all[3].subgroup_value, Value(2));
  EXPECT_EQ(all[26].subgroup_variable, Value(-101));
  EXPECT_EQ(all[26].dataset, Value("T"));
}

TEST(AggregationTemplate, CompositeSubgroupEnforcesItsConstraint) {
  FixedSpec fixed{{"race_eth", _ints({1})}, {"field", ValueList{Value("A"), Value("B")}}};
  ValueList values = {Value::tuple({"1", "A"}), Value::tuple({"2", "B"})};
  auto rows = detail::expand_composite_subgroup("T", "y", values, fixed,
                                                detail::default_fixed_dims(), {"field"});
  ASSERT_EQ(rows.size(), 6u);
  // The row's field comes from the tuple's constraint part, its subgroup_value is the bin alone,
  // and the label keeps the whole tuple.
  EXPECT_EQ(rows[0].dims[2], Value("A"));
  EXPECT_EQ(rows[0].dims[0], Value(-101));
  EXPECT_EQ(rows[0].subgroup_value, Value("1"));
  EXPECT_EQ(rows[0].subgroup_value_label, values[0]);
  EXPECT_EQ(rows[2].dims[0], Value(1));
  EXPECT_EQ(rows[2].dims[2], Value("A"));
  EXPECT_THROW(
      {
        try {
          detail::expand_composite_subgroup("T", "y", values, fixed, detail::default_fixed_dims(),
                                            {"sex"});
        } catch (const std::runtime_error& e) {
          // A constraint naming a dimension absent from fixed_spec is rejected with exactly this
          // message.
          EXPECT_STREQ(e.what(), "Composite subgroup y constraint sex missing in fixed_spec");
          throw;
        }
      },
      std::runtime_error);
}

TEST(AggregationValues, BinNormalisation) {
  EXPECT_EQ(normalize_bin_value(Value::tuple({"3"})), Value("3"));
  EXPECT_EQ(normalize_bin_value(Value::tuple({"3", "Arts", "7"})), Value("3|Arts|7"));
  EXPECT_EQ(normalize_bin_value(Value(4)), Value(4));
  EXPECT_EQ(extract_subgroup_bin(Value::tuple({"3", "STEM", "7"})), Value("3"));
  EXPECT_EQ(extract_subgroup_bin(Value(2)), Value(2));
  EXPECT_EQ(key_text(Value(1.0)), Value("1"));
  EXPECT_EQ(key_text(Value(-103)), Value("-103"));
  EXPECT_EQ(key_text(Value("68")), Value("68"));
}

TEST(AggregationEngine, CompositeTaskKeepsOnlyPromisedRows) {
  FixedSpec fixed{{"race_eth", _ints({1})}, {"field", ValueList{Value("A"), Value("B")}}};
  SubgroupSpec sub{
      {"y", SubgroupDef{{Value::tuple({"1", "A"}), Value::tuple({"2", "B"})}, true, {"field"}}}};
  Table t;
  t.set("race_eth", Column::infer(_ints({1, 1, 2})));
  t.set("field", Column({Value("A"), Value("B"), Value("A")}));
  t.set("y",
        Column({Value::tuple({"1", "A"}), Value::tuple({"2", "B"}), Value::tuple({"1", "A"})}));
  t.set("v", Column::infer(_ints({1, 1, 1})));
  TableMap lookups{{"T", t}};
  AggregationMap map = _one("T", "v", AggFunc::Count, fixed, sub);
  TableMap out = run_aggregation(lookups, map);
  const Table& a = out.at("T");
  // 4 composite rows, 1 + 2 + 2 fixed-only rows and the overall row.
  EXPECT_EQ(a.num_rows(), 4u + 5u + 1u);
  // Rows 0 and 2 both carry (1, A); race_eth is ungrouped here, so both count even though race 2
  // is not listed.
  EXPECT_EQ(a.col("v_count")[_row(a, {"Overall", "Overall", "A", "Overall", "y", "1"})], Value(2));
  // Only row 0 has race_eth 1 with (1, A); row 2 drops out because race 2 is not a listed value.
  EXPECT_EQ(a.col("v_count")[_row(a, {"1", "Overall", "A", "Overall", "y", "1"})], Value(1));
  EXPECT_TRUE(a.col("v_count")[_row(a, {"1", "Overall", "B", "Overall", "y", "2"})].is_number());
  // Grouped without field the bins have no row.
  EXPECT_EQ(_row(a, {"Overall", "Overall", "Overall", "Overall", "y", "1"}), -1);
  EXPECT_EQ(a.col("subgroup_value_label")[_row(a, {"1", "Overall", "A", "Overall", "y", "1"})],
            Value::tuple({"1", "A"}));
}

TEST(AggregationEngine, LayoutOrderAndOverall) {
  FixedSpec fixed{{"race_eth", _ints({-1, 1, 2})}, {"sex", _ints({0, 1, -103})}};
  SubgroupSpec sub{{"fam_incm", SubgroupDef{_ints({-1, 1}), false, {}}}};
  Table t;
  t.set("race_eth", Column::infer(_ints({1, -1, 2, 1})));
  t.set("sex", Column::infer({Value(0.0), Value(1.0), Value(-103.0), Value(0.0)}));
  t.set("fam_incm", Column::infer(_ints({1, -1, -3, 1})));
  t.set("v", Column::infer({Value(2.5), Value(-1), Value(0.0), Value(1.5)}));
  TableMap lookups{{"UGComp", t}};
  AggregationMap map = _one("UGComp", "v", AggFunc::Sum, fixed, sub);
  TableMap out = run_aggregation(lookups, map);
  const Table& a = out.at("UGComp");
  EXPECT_EQ(a.names(), (std::vector<std::string>{"dataset", "race_eth", "sex", "field", "credlevel",
                                                 "subgroup_variable", "subgroup_value",
                                                 "subgroup_value_label", "v_sum"}));
  // Rows are ordered by the key texts with "Overall" standing where "-101" sorts.
  std::vector<std::string> race;
  for (const std::string& s : _texts_of(a.col("race_eth")))
    if (race.empty() || race.back() != s) race.push_back(s);
  EXPECT_EQ(race, (std::vector<std::string>{"-1", "Overall", "1", "2"}));
  int overall = _row(a, {"Overall", "Overall", "Overall", "Overall", "Overall", "Overall"});
  ASSERT_GE(overall, 0);
  // 2.5 + 1.5 = 4.0: -1 is a status code, and 0 is dropped because the task does not include zero.
  EXPECT_EQ(a.col("v_sum")[overall], Value(4.0));
  EXPECT_EQ(a.col("subgroup_value_label")[overall], Value("Overall"));
  EXPECT_EQ(a.col("dataset")[overall], Value("UGComp"));
  // Rows 0 and 3 have race 1, sex 0.0 (key text "0") and fam_incm 1, and sum to 4.0.
  EXPECT_EQ(a.col("v_sum")[_row(a, {"1", "0", "Overall", "Overall", "fam_incm", "1"})], Value(4.0));
  // -103 from a real column matches the listed integer.
  int blank = _row(a, {"2", "-103", "Overall", "Overall", "Overall", "Overall"});
  ASSERT_GE(blank, 0);
  EXPECT_TRUE(a.col("v_sum")[blank].is_missing());  // its only value is 0
  // The unlisted -3 of fam_incm yields no row; the label keeps the listed integer.
  EXPECT_EQ(_row(a, {"Overall", "Overall", "Overall", "Overall", "fam_incm", "-3"}), -1);
  EXPECT_EQ(a.col("subgroup_value_label")[_row(
                a, {"-1", "Overall", "Overall", "Overall", "fam_incm", "-1"})],
            Value(-1));
  // A sum over real cells stays a Real column.
  EXPECT_EQ(a.col("v_sum").dtype, Dtype::Real);
}

TEST(AggregationEngine, NothingKeptLeavesOnlyTheOverallZero) {
  Table t;
  t.set("race_eth", Column::infer(_ints({1, 2})));
  t.set("sex", Column::infer(_ints({0, 1})));
  t.set("v", Column::infer(_ints({0, -1})));
  FixedSpec fixed{{"race_eth", _ints({1, 2})}, {"sex", _ints({0, 1})}};
  AggregationMap map;
  for (AggFunc f : {AggFunc::Count, AggFunc::Sum, AggFunc::Mean}) {
    AggTaskDef d;
    d.fixed = fixed;
    map["X"]["D"].insert_or_assign(AggTask{"v", "X", f}, d);
  }
  TableMap lookups{{"X", t}};
  const Table a = run_aggregation(lookups, map).at("X");
  int overall = _row(a, {"Overall", "Overall", "Overall", "Overall", "Overall", "Overall"});
  // v holds only a zero (not kept without include_zero) and a -1 status code, so the overall row
  // reports count 0 and sum 0, while the mean has nothing to divide and is missing.
  EXPECT_EQ(a.col("v_count")[overall], Value(0));
  EXPECT_EQ(a.col("v_sum")[overall], Value(0));
  EXPECT_TRUE(a.col("v_mean")[overall].is_missing());
  size_t present = 0;
  for (const char* c : {"v_count", "v_sum", "v_mean"})
    for (const Value& v : a.col(c).cells) present += !v.is_missing();
  // Those two overall cells are the only present ones across all three columns.
  EXPECT_EQ(present, 2u);
  // 8 fixed-only rows of race_eth {1, 2} × sex {0, 1} plus the overall row, as in
  // SimpleSubgroupRowCounts.
  EXPECT_EQ(a.num_rows(), 9u);
}

TEST(AggregationEngine, ZerosStatusCodesAndSharedKeys) {
  Table t;
  t.set("race_eth", Column::infer(_ints({1, 1, 1, 1})));
  t.set("a", Column::infer(_ints({0, 1, -1, -3})));
  t.set("b", Column::infer(_ints({0, 2, 5, 0})));
  FixedSpec fixed{{"race_eth", _ints({1})}};
  AggregationMap map;
  AggTaskDef plain, zero;
  plain.fixed = zero.fixed = fixed;
  zero.include_zero = true;
  map["X"]["D"].insert_or_assign(AggTask{"a", "X", AggFunc::Count}, zero);
  map["X"]["D"].insert_or_assign(AggTask{"b", "X", AggFunc::Count}, plain);
  map["X"]["D"].insert_or_assign(AggTask{"missing_col", "X", AggFunc::Count}, plain);
  map["Y"]["D"].insert_or_assign(AggTask{"a", "Y", AggFunc::Count}, plain);
  TableMap lookups{{"X", t}};
  TableMap out = run_aggregation(lookups, map);
  // Tab Y has no lookup table, so it produces no output table.
  ASSERT_EQ(out.keys(), std::vector<std::string>{"X"});
  const Table& a = out.at("X");
  // A task whose variable is absent from the table gets no output column.
  EXPECT_FALSE(a.has("missing_col_count"));
  int r = _row(a, {"1", "Overall", "Overall", "Overall", "Overall", "Overall"});
  EXPECT_EQ(a.col("a_count")[r], Value(2));  // 0 and 1 kept, -1 and -3 not
  // b drops its two zeros, leaving 2 and 5.
  EXPECT_EQ(a.col("b_count")[r], Value(2));
  // One row for race_eth 1 and one overall row.
  EXPECT_EQ(a.num_rows(), 2u);
  EXPECT_EQ(a.col("a_count").dtype, Dtype::Int);
}

TEST(AggregationEngine, CoercesTextVariablesInPlace) {
  Table t;
  t.set("race_eth", Column::infer(_ints({1, 1})));
  t.set("v", Column({Value("1"), Value("x")}));
  t.set("w", Column({Value("2"), Value("y")}));  // not a task variable: untouched
  TableMap lookups{{"X", t}, {"Other", t}};
  AggregationMap map =
      _one("X", "v", AggFunc::Count, FixedSpec{{"race_eth", _ints({1})}}, std::nullopt);
  TableMap out = run_aggregation(lookups, map);
  for (const char* ds : {"X", "Other"}) {
    // The engine rewrites the caller's tables: v becomes numeric with "x" missing, even in Other,
    // which no task names.
    const Column& v = lookups.at(ds).col("v");
    EXPECT_EQ(v[0], Value(1));
    EXPECT_TRUE(v[1].is_missing());
    EXPECT_EQ(lookups.at(ds).col("w")[0], Value("2"));
  }
  // Only "1" survives coercion, so the count is 1.
  EXPECT_EQ(out.at("X").col("v_count")[0], Value(1));
}

// Compares every table of two results cell by cell.
void _expect_same(const TableMap& a, const TableMap& b) {
  ASSERT_EQ(a.keys(), b.keys());
  for (const auto& [name, ta] : a) {
    const Table& tb = b.at(name);
    ASSERT_EQ(ta.names(), tb.names()) << name;
    ASSERT_EQ(ta.num_rows(), tb.num_rows()) << name;
    for (size_t c = 0; c < ta.num_cols(); ++c) {
      EXPECT_EQ(ta.col(c).dtype, tb.col(c).dtype) << name << " " << ta.name(c);
      size_t bad = 0;
      for (size_t r = 0; r < ta.num_rows(); ++r) {
        const Value& x = ta.col(c)[r];
        const Value& y = tb.col(c)[r];
        // Both the key and the kind are compared, so 1 and 1.0 count as different; each column
        // reports at most three differing cells.
        bool same = x.same_key(y) && x.kind() == y.kind();
        if (!same && bad++ < 3)
          ADD_FAILURE() << name << " " << ta.name(c) << " row " << r << ": " << x.to_text()
                        << " vs " << y.to_text();
      }
    }
  }
}

TEST(AggregationEngine, FastPathMatchesGroupByGroup) {
  for (bool blank : {false, true}) {
    TableMap a = testing::synthetic_lookups(400, blank ? 11 : 5, blank);
    // A separate copy is needed because run_aggregation_with rewrites its lookups in place.
    TableMap b = a;
    BlankStatus bs;
    if (blank)
      for (const char* c : {"UGAdm", "UGComp", "GRAdm", "GRComp"}) bs[c]["sex"] = Value(-103);
    AggregationMap map = aggregation_map(bs);
    TableMap fast =
        run_aggregation_with(a, map, detail::default_fixed_dims(), AggregationPath::Fast);
    TableMap ref =
        run_aggregation_with(b, map, detail::default_fixed_dims(), AggregationPath::Reference);
    _expect_same(fast, ref);
    EXPECT_EQ(fast.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp", "GRAdm",
                                                     "enr_GRAdm", "GRComp"}));
    // The template's key combinations, not the 400 students, drive this row count.
    EXPECT_GT(fast.at("enr_GRAdm").num_rows(), 100000u);
  }
}

TEST(AggregationEngine, MeansUseExactlyRoundedSums) {
  // 0.1 + 0.2 + 0.3 summed left to right gives 0.6000000000000001; the exact sum rounds to 0.6.
  Table t;
  t.set("v", Column::infer({Value(0.1), Value(0.2), Value(0.3)}));
  TableMap lookups{{"X", t}};
  AggregationMap map;
  AggTaskDef d;
  map["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Sum}, d);
  map["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Mean}, d);
  const Table a = run_aggregation(lookups, map).at("X");
  // The sum must equal 0.6 exactly, and the mean 0.6 / 3, not 0.6000000000000001 / 3.
  EXPECT_EQ(a.col("v_sum")[0].as_real(), 0.6);
  EXPECT_EQ(a.col("v_mean")[0].as_real(), 0.6 / 3);

  // Values too far apart for the fixed-point sums go group by group, still exactly.
  Table w;
  w.set("v", Column::infer({Value(1e300), Value(1e-300), Value(2.0)}));
  TableMap wide{{"X", w}};
  const Table b = run_aggregation(wide, map).at("X");
  // The exact total 1e300 + 1e-300 + 2 rounds to 1e300.
  EXPECT_EQ(b.col("v_sum")[0].as_real(), 1e300);
  EXPECT_EQ(b.col("v_mean")[0].as_real(), 1e300 / 3);
}

TEST(AggregationEngine, ExtremeSumsAreExactRealsOnBothPaths) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  AggregationMap map;
  AggTaskDef d;
  map["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Sum}, d);
  map["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Mean}, d);
  struct Case {
    const char* what;
    std::vector<Value> cells;
    Value sum;
    double mean;
  } cases[] = {
      // Fits 64 bits: stays an integer.
      {"one int64 max",
       {Value::integer(max), Value(0)},
       Value::integer(max),
       9223372036854775807.0},
      // 2^64 - 2 and 84 (2^63 - 1): the double nearest the exact sum, not a wrapped integer.
      {"two int64 max",
       {Value::integer(max), Value::integer(max)},
       Value::real(18446744073709551614.0),
       9223372036854775807.0},
      {"int64 max and one",
       {Value::integer(max), Value::integer(1)},
       Value::real(9223372036854775808.0),
       4611686018427387904.0},
      {"1e19 reals", {Value(1e19), Value(1e19), Value(5.0)}, Value::real(2e19 + 5), (2e19 + 5) / 3},
      {"1e308 reals", {Value(1e308), Value(2.0)}, Value::real(1e308), 5e307},
  };
  // Each case runs on both paths, and the sum's kind must match too: a sum that fits 64 bits stays
  // an integer, while a larger one becomes a Real.
  for (const auto& c : cases)
    for (AggregationPath path : {AggregationPath::Fast, AggregationPath::Reference}) {
      Table t;
      t.set("v", Column::infer(c.cells));
      TableMap lookups{{"X", t}};
      const Table a =
          run_aggregation_with(lookups, map, detail::default_fixed_dims(), path).at("X");
      const Value& sum = a.col("v_sum")[0];
      EXPECT_EQ(sum.kind(), c.sum.kind()) << c.what;
      EXPECT_EQ(sum, c.sum) << c.what;
      EXPECT_EQ(a.col("v_mean")[0].as_real(), c.mean) << c.what;
    }
}

TEST(AggregationEngine, MeansBeyondTheRealSumAreFiniteAndSumsRefused) {
  AggregationMap means;
  AggTaskDef d;
  means["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Mean}, d);
  AggregationMap sums;
  sums["X"]["D"].insert_or_assign(AggTask{"v", "X", AggFunc::Sum}, d);
  // Three values 1e308 on one grid, and with a tiny value that forces group-by-group sums.
  for (const std::vector<Value>& cells :
       {std::vector<Value>{Value(1e308), Value(1e308), Value(1e308)},
        std::vector<Value>{Value(1e308), Value(1e308), Value(1e308), Value(1e-300)}})
    for (AggregationPath path : {AggregationPath::Fast, AggregationPath::Reference}) {
      Table t;
      t.set("v", Column::infer(cells));
      TableMap lookups{{"X", t}};
      const Table a =
          run_aggregation_with(lookups, means, detail::default_fixed_dims(), path).at("X");
      const double n = static_cast<double>(cells.size());
      // The mean equals the true mean although the sum 3e308 overflows a double: 1e308 for three
      // values, and 0.75e308 once the tiny fourth value is added.
      EXPECT_NEAR(a.col("v_mean")[0].as_real() / (1e308 * (3 / n)), 1.0, 1e-15);
      try {
        // The same sum requested as a Sum task must throw overflow_error naming the variable and
        // the tab.
        run_aggregation_with(lookups, sums, detail::default_fixed_dims(), path);
        ADD_FAILURE() << "a sum beyond the reals was not refused";
      } catch (const std::overflow_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot aggregate 'v' in X: its sum is beyond"),
                  std::string::npos)
            << e.what();
      }
    }
  // An infinity that reached the engine (a derived total that overflowed) is refused too.
  Table t;
  t.set("v", Column::infer({Value(1.0), Value(INFINITY)}));
  TableMap lookups{{"X", t}};
  // A cell that is already infinite is refused even for a mean.
  EXPECT_THROW(run_aggregation(lookups, means), std::overflow_error);
}

}  // namespace
}  // namespace vorn
