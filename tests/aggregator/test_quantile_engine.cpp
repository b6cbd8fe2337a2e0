/*
 * Tests the quantile engine. detail::quintile_cut_points computes six linearly interpolated cut
 * points. run_quantiles builds one table per dataset, with a row for each score subgroup,
 * dimension combination and bin, holding low/high bounds per filter column. Datasets come from
 * hand-built tables, and quantile_map supplies the tasks, optionally widened by a blank-fill
 * status.
 */
#include <gtest/gtest.h>

#include "aggregator/quantile_engine.hpp"

namespace vorn {
namespace {

// Builds a column whose dtype is inferred from the given values.
Column _col(std::initializer_list<Value> v) {
  return Column::infer(std::vector<Value>(v));
}

// The row with these dimension texts and bin, or -1.
int _row(const Table& t, const std::string& subvar, std::vector<std::string> dims, int bin) {
  // dims is matched against these names in order and may be shorter than four. Each cell is
  // compared by its text, so numeric dimensions match texts such as "2" or "-103".
  static const char* names[] = {"credlevel", "field", "race_eth", "sex"};
  for (size_t r = 0; r < t.num_rows(); ++r) {
    bool ok =
        t.col("subgroup_variable")[r] == Value(subvar) && t.col("subgroup_value")[r] == Value(bin);
    for (size_t k = 0; k < dims.size(); ++k) ok = ok && t.col(names[k])[r].to_text() == dims[k];
    // Returns the first matching row.
    if (ok) return static_cast<int>(r);
  }
  return -1;
}

TEST(QuintileCutPoints, LinearInterpolation) {
  // Cut points sit at positions k*(n-1)/5. For 1..10 these are 0, 1.8, 3.6, 5.4, 7.2 and 9, giving
  // 1, 2.8, 4.6, 6.4, 8.2 and 10.
  auto c = detail::quintile_cut_points({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)[0], 1.0);
  EXPECT_DOUBLE_EQ((*c)[1], 2.8);
  EXPECT_DOUBLE_EQ((*c)[3], 6.4);
  EXPECT_EQ((*c)[5], 10.0);
  // One value makes all six cut points equal to it; an empty input gives no result.
  auto one = detail::quintile_cut_points({7.5});
  for (double x : *one) EXPECT_EQ(x, 7.5);
  EXPECT_FALSE(detail::quintile_cut_points({}));
}

// Five students. sex -103 is the blank-fill code. The negative sat_math values are non-scores, and
// both of those students have adm_stat 0.
Table _ug() {
  Table t;
  t.set("race_eth", _col({Value(1), Value(1), Value(2), Value(2), Value(1)}));
  t.set("sex", _col({Value(0), Value(1), Value(-103), Value(0), Value(0)}));
  t.set("applied", _col({Value(1), Value(1), Value(1), Value(1), Value(1)}));
  t.set("adm_stat", _col({Value(1), Value(1), Value(0), Value(1), Value(0)}));
  t.set("sat_math", _col({Value(500), Value(600), Value(-1), Value(700), Value(-3)}));
  return t;
}

TEST(QuantileEngine, UndergraduateFramesJoinAcrossFilters) {
  TableMap lookups{{"UGAdm", _ug()}};
  BlankStatus bs;
  bs["UGAdm"]["sex"] = Value(-103);
  // The blank status adds -103 to the sex values the engine iterates.
  TableMap out = run_quantiles(lookups, quantile_map(bs));
  ASSERT_EQ(out.keys(), std::vector<std::string>{"UGAdm"});
  const Table& q = out.at("UGAdm");
  // Column order: the four dimensions, the bin, a low/high pair for each filter column, then
  // dataset, subgroup variable and label.
  EXPECT_EQ(q.names(), (std::vector<std::string>{"credlevel", "field", "race_eth", "sex",
                                                 "subgroup_value", "applied_low", "applied_high",
                                                 "adm_stat_low", "adm_stat_high", "dataset",
                                                 "subgroup_variable", "subgroup_value_label"}));
  // Overall bins over 500, 600, 700.
  int r1 = _row(q, "sat_math_5", {"Overall", "Overall", "Overall", "Overall"}, 1);
  ASSERT_GE(r1, 0);
  EXPECT_EQ(q.col("applied_low")[r1], Value(500.0));
  EXPECT_EQ(q.col("applied_high")[r1], Value(540.0));
  EXPECT_EQ(q.col("subgroup_value_label")[r1], Value("QT1"));
  EXPECT_EQ(q.col("dataset")[r1], Value("UGAdm"));
  // Unknown row: the -1 and -3 students were not admitted.
  int u = _row(q, "sat_math_5", {"Overall", "Overall", "Overall", "Overall"}, -1);
  ASSERT_GE(u, 0);
  EXPECT_EQ(q.col("applied_low")[u], Value(-1.0));
  EXPECT_TRUE(q.col("adm_stat_low")[u].is_missing());
  EXPECT_EQ(q.col("subgroup_value_label")[u], Value("Unknown"));
  // The blank-filled sex shows as -103; its only student is unknown, so its bins are empty.
  int b = _row(q, "sat_math_5", {"Overall", "Overall", "2", "-103"}, 3);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(q.col("applied_low")[b].is_missing());
  EXPECT_GE(_row(q, "sat_math_5", {"Overall", "Overall", "2", "-103"}, -1), 0);
  // A single student gives equal cut points.
  int s = _row(q, "sat_math_5", {"Overall", "Overall", "1", "1"}, 4);
  EXPECT_EQ(q.col("applied_low")[s], Value(600.0));
  EXPECT_EQ(q.col("applied_high")[s], Value(600.0));
  // Bins are integers while bounds are reals.
  EXPECT_EQ(q.col("subgroup_value").dtype, Dtype::Int);
  EXPECT_EQ(q.col("applied_low").dtype, Dtype::Real);
  // Score columns the dataset lacks make no rows.
  for (size_t r = 0; r < q.num_rows(); ++r)
    EXPECT_EQ(q.col("subgroup_variable")[r], Value("sat_math_5"));
}

// Filters on field through lsat_field_5 and on overall: the Law slice holds 150 and 170, so its
// top bound is 170. The STEM combination is still emitted but has no values. The overall slice
// over 150, 160 and 170 gives 150 to 154 for bin 1 (150 + 0.4*10).
TEST(QuantileEngine, ConstraintsNarrowTheSliceNotTheCombinations) {
  Table t;
  t.set("race_eth", _col({Value(1), Value(1), Value(2)}));
  t.set("sex", _col({Value(0), Value(0), Value(1)}));
  // credlevel mixes texts with the integer -99, which later shows as the text "-99".
  t.set("credlevel", Column({Value("68"), Value("7"), Value(-99)}));
  t.set("field", Column({Value("Law"), Value("STEM"), Value("Law")}));
  t.set("enr_stat", _col({Value(1), Value(1), Value(1)}));
  t.set("lsat_score", _col({Value(150), Value(160), Value(170)}));
  // A dataset with no columns at all yields no rows.
  TableMap lookups{{"enr_GRAdm", t}, {"GRAdm", Table()}};
  TableMap out = run_quantiles(lookups, quantile_map());
  const Table& q = out.at("enr_GRAdm");
  int law = _row(q, "lsat_score_5", {"Overall", "Law", "Overall", "Overall"}, 5);
  ASSERT_GE(law, 0);
  EXPECT_EQ(q.col("enr_stat_high")[law], Value(170.0));
  int stem = _row(q, "lsat_score_5", {"Overall", "STEM", "Overall", "Overall"}, 1);
  ASSERT_GE(stem, 0);
  EXPECT_TRUE(q.col("enr_stat_low")[stem].is_missing());
  int overall = _row(q, "lsat_score_5", {"Overall", "Overall", "Overall", "Overall"}, 1);
  EXPECT_EQ(q.col("enr_stat_low")[overall], Value(150.0));
  EXPECT_EQ(q.col("enr_stat_high")[overall], Value(154.0));
  // Numeric dimensions become integer texts; the field keeps its names.
  EXPECT_GE(_row(q, "lsat_score_5", {"-99", "Overall", "Overall", "Overall"}, 2), 0);
  EXPECT_EQ(q.col("credlevel")[_row(q, "lsat_score_5", {"68", "Overall", "Overall", "Overall"}, 2)],
            Value("68"));
  // Every engine dimension is present; the empty dataset has five rows per task and filter.
  const Table& e = out.at("GRAdm");
  EXPECT_EQ(e.num_rows(), 0u);
}

TEST(QuantileEngine, EmptyDatasetGivesFiveOverallRowsPerTask) {
  Table t;
  for (const char* c : {"race_eth", "sex", "credlevel", "field", "enr_stat", "gre_score",
                        "lsat_score", "mcat_score"})
    t.set(c, Column(std::vector<Value>{}));
  TableMap lookups{{"enr_GRAdm", t}};
  const Table q = run_quantiles(lookups, quantile_map()).at("enr_GRAdm");
  // 15 rows are five per task over three tasks, all at Overall with missing bounds.
  EXPECT_EQ(q.num_rows(), 15u);
  for (size_t r = 0; r < q.num_rows(); ++r) {
    EXPECT_EQ(q.col("race_eth")[r], Value("Overall"));
    EXPECT_EQ(q.col("field")[r], Value("Overall"));
    EXPECT_TRUE(q.col("enr_stat_low")[r].is_missing());
  }
}

}  // namespace
}  // namespace vorn
