/*
 * Tests the merging of aggregated dataset tables. merge_levels joins one level's datasets on their
 * key columns, sorts rows by key, takes subgroup labels only from the first listed dataset and
 * adds a level column. merge_all_levels stacks undergraduate before graduate and can prune while
 * merging, which must equal pruning afterwards. final_merge joins the count table with the
 * quantile table, matching score variants of a subgroup. It warns about rows only the quantile
 * side has and refuses repeated keys on either side.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "post_processing/merger.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::M;
using testing::make_table;
using testing::texts;

const Value O("Overall");

// A count table of one dataset: rows of (race_eth, subgroup_variable, subgroup_value, label,
// metric) with sex, field and credlevel "Overall".
Table count_table(const std::string& dataset, const std::string& metric,
                  const std::vector<std::tuple<Value, Value, Value, Value, Value>>& rows) {
  // Every row gets sex, field and credlevel Overall, so these rows differ only in race_eth and the
  // subgroup columns.
  std::vector<Value> ds, race, sv, val, label, m, overall;
  for (const auto& [r, s, v, l, x] : rows) {
    ds.emplace_back(dataset);
    race.push_back(r);
    sv.push_back(s);
    val.push_back(v);
    label.push_back(l);
    m.push_back(x);
    overall.push_back(O);
  }
  return make_table({{"dataset", ds},
                     {"race_eth", race},
                     {"sex", overall},
                     {"field", overall},
                     {"credlevel", overall},
                     {"subgroup_variable", sv},
                     {"subgroup_value", val},
                     {"subgroup_value_label", label},
                     {metric, m}});
}

TEST(MergeLevels, JoinsDatasetsSortsKeysAndBlanksLaterLabels) {
  TableMap df;
  df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count",
                                           {{Value("-1"), O, O, O, Value(3.0)},
                                            {O, O, O, O, Value(10.0)},
                                            {Value("1"), O, O, O, Value(7.0)},
                                            {O, Value("fam_incm"), Value("2"), Value(2), M}}));
  df.insert_or_assign("enr_UGAdm",
                      count_table("enr_UGAdm", "enr_stat_count",
                                  {{O, O, O, O, Value(4.0)},
                                   {O, Value("pell_elig"), Value("1"), Value(1), Value(2.0)}}));
  // UGComp is listed but absent, so it is passed over. Traced rows: (-1, Overall) 3, (1, Overall)
  // 7, (Overall, Overall) 10 with enrolment 4, (Overall, fam_incm) from UGAdm only with label 2
  // kept, and (Overall, pell_elig) from enr_UGAdm only, whose label 1 is blanked.
  Table t = merge_levels(df, "UG", {"UGAdm", "enr_UGAdm", "UGComp"});
  EXPECT_EQ(t.names(),
            (std::vector<std::string>{"race_eth", "sex", "field", "credlevel", "subgroup_variable",
                                      "subgroup_value", "subgroup_value_label", "applied_count",
                                      "enr_stat_count", "level"}));
  // "Overall" sorts after the digits and before lower-case subgroup names.
  EXPECT_EQ(texts(t, "race_eth"),
            (std::vector<std::string>{"-1", "1", "Overall", "Overall", "Overall"}));
  EXPECT_EQ(texts(t, "subgroup_variable"),
            (std::vector<std::string>{"Overall", "Overall", "Overall", "fam_incm", "pell_elig"}));
  EXPECT_EQ(texts(t, "subgroup_value_label"),
            (std::vector<std::string>{"Overall", "Overall", "Overall", "2", ""}));
  // Joined values keep their real form, and each dataset's metric is blank on rows that only the
  // other dataset has.
  EXPECT_EQ(texts(t, "applied_count"), (std::vector<std::string>{"3.0", "7.0", "10.0", "", ""}));
  EXPECT_EQ(texts(t, "enr_stat_count"), (std::vector<std::string>{"", "", "4.0", "", "2.0"}));
  EXPECT_EQ(texts(t, "level"), std::vector<std::string>(5, "UG"));
}

TEST(MergeLevels, SingleDatasetKeepsItsOrderAndAbsentLevelIsEmpty) {
  TableMap df;
  df.insert_or_assign("UGComp", count_table("UGComp", "comp_gpa_count",
                                            {{Value("-1"), O, O, O, Value(1.0)},
                                             {O, O, O, O, Value(2.0)},
                                             {Value("1"), O, O, O, Value(3.0)}}));
  // With only one dataset present, its rows keep their arrival order (-1, Overall, 1) unsorted. A
  // level with no dataset in df, and an empty map, each give a table without columns.
  Table t = merge_levels(df, "UG", {"UGAdm", "enr_UGAdm", "UGComp"});
  EXPECT_EQ(texts(t, "race_eth"), (std::vector<std::string>{"-1", "Overall", "1"}));
  EXPECT_FALSE(t.has("dataset"));
  EXPECT_EQ(merge_levels(df, "GR", {"GRAdm", "enr_GRAdm", "GRComp"}).num_cols(), 0u);
  EXPECT_EQ(merge_all_levels(TableMap()).num_cols(), 0u);
}

TEST(MergeAllLevels, StacksUndergraduateBeforeGraduateWithSharedColumns) {
  TableMap df;
  df.insert_or_assign("GRAdm", count_table("GRAdm", "applied_count", {{O, O, O, O, Value(5.0)}}));
  df.insert_or_assign("GRComp",
                      count_table("GRComp", "completed_count", {{O, O, O, O, Value(6.0)}}));
  df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count", {{O, O, O, O, Value(9.0)}}));
  // Although the GR datasets are inserted first, UG rows come first. applied_count, filled in both
  // levels, reads 9 and 5 without decimals, while completed_count, present only for GR and blank
  // for UG, stays 6.0 and is appended after the shared columns.
  Table t = merge_all_levels(df);
  EXPECT_EQ(texts(t, "level"), (std::vector<std::string>{"UG", "GR"}));
  EXPECT_EQ(texts(t, "applied_count"), (std::vector<std::string>{"9", "5"}));
  EXPECT_EQ(texts(t, "completed_count"), (std::vector<std::string>{"", "6.0"}));
  EXPECT_EQ(t.names().back(), "completed_count");
}

TEST(MergeLevels, RepeatedKeyWithinADatasetIsRejected) {
  TableMap df;
  df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count",
                                           {{O, O, O, O, Value(1)}, {O, O, O, O, Value(2)}}));
  df.insert_or_assign("enr_UGAdm", count_table("enr_UGAdm", "enr_stat_count", {{O, O, O, O, M}}));
  // Two UGAdm rows with the same key make the join throw.
  EXPECT_THROW(merge_levels(df, "UG", {"UGAdm", "enr_UGAdm"}), std::runtime_error);
}

TEST(MergeAllLevels, PruningWhileMergingMatchesPruningTheMergedTable) {
  // Pruned: score-quintile rows outside the overall race. They hold the only gap of
  // enr_stat_count and every row of the graduate level, whose column must still be stacked.
  const Value gre("gre_score_5");
  TableMap df;
  df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count",
                                           {{O, O, O, O, Value(9)},
                                            {Value("1"), gre, Value("1"), Value(1), Value(4)},
                                            {O, gre, Value("2"), Value(2), Value(3)}}));
  df.insert_or_assign(
      "enr_UGAdm", count_table("enr_UGAdm", "enr_stat_count",
                               {{O, O, O, O, Value(4)}, {O, gre, Value("2"), Value(2), Value(1)}}));
  df.insert_or_assign("GRComp", count_table("GRComp", "completed_count",
                                            {{Value("1"), gre, Value("1"), Value(1), Value(6)}}));
  // For table t, rows whose subgroup_variable is gre_score_5 are kept only where race_eth is
  // Overall. That drops UGAdm's race 1 row, which alone lacks an enr_stat_count, and GRComp's only
  // row, leaving two UG rows while completed_count must still appear.
  PruneConditions conditions;
  conditions["t"]["subgroup_variable"]["gre_score_5"] = FilterMap{{"race_eth", {O}}};
  TableMap whole;
  whole.insert_or_assign("t", merge_all_levels(df));
  const Table expected = prune_rows(std::move(whole), conditions).at("t");
  // The same conditions, given to merge_all_levels so it prunes while it merges.
  const Table t = merge_all_levels(df, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, &conditions.at("t"));
  ASSERT_EQ(t.names(), expected.names());
  ASSERT_EQ(t.num_rows(), 2u);
  for (const auto& name : t.names()) {
    EXPECT_EQ(texts(t, name), texts(expected, name)) << name;
    EXPECT_EQ(t.col(name).dtype(), expected.col(name).dtype()) << name;
  }
  // enr_stat_count has no blank left after pruning yet stays Real, as it does in the table that
  // was merged before pruning.
  EXPECT_EQ(t.col("enr_stat_count").dtype(), Dtype::Real);
  EXPECT_EQ(t.col("subgroup_value_label").dtype(), Dtype::Object);
}

TEST(MergeAllLevels, ADatasetWithTheFirstOnesKeysRowForRowJoinsLikeAnyOther) {
  // enr_UGAdm holds UGAdm's keys in UGAdm's order (as datasets with the same breakdowns do) or
  // the same keys in another order; both must give the same level tables, pruned or not.
  const Value gre("gre_score_5");
  using Rows = std::vector<std::tuple<Value, Value, Value, Value, Value>>;
  const Rows first = {{O, O, O, O, Value(9)},
                      {Value("1"), gre, Value("1"), Value(1), Value(4)},
                      {O, gre, Value("2"), Value(2), Value(3)},
                      {Value("-1"), O, O, O, Value(5)}};
  const Rows same = {{O, O, O, O, Value(4)},
                     {Value("1"), gre, Value("1"), Value("x"), M},
                     {O, gre, Value("2"), Value(2), Value(1)},
                     {Value("-1"), O, O, O, Value(2)}};
  const Rows reordered(same.rbegin(), same.rend());
  auto level_of = [&](const Rows& second) {
    TableMap df;
    df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count", first));
    df.insert_or_assign("enr_UGAdm", count_table("enr_UGAdm", "enr_stat_count", second));
    df.insert_or_assign("UGComp", count_table("UGComp", "completed_count",
                                              {{O, gre, Value("2"), Value(2), Value(6)}}));
    return df;
  };
  PruneConditions conditions;
  conditions["t"]["subgroup_variable"]["gre_score_5"] = FilterMap{{"race_eth", {O}}};
  // nullptr merges without pruning.
  const std::vector<const TablePruneConditions*> prunes = {nullptr, &conditions.at("t")};
  for (const TablePruneConditions* prune : prunes) {
    const Table t = merge_all_levels(level_of(same), MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, prune);
    const Table expected =
        merge_all_levels(level_of(reordered), MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, prune);
    ASSERT_EQ(t.names(), expected.names());
    // UGComp adds only a key UGAdm already has, so the level holds UGAdm's four keys, and pruning
    // the race 1 gre_score_5 row leaves three.
    ASSERT_EQ(t.num_rows(), prune ? 3u : 4u);
    for (const auto& name : t.names()) {
      EXPECT_EQ(texts(t, name), texts(expected, name)) << name;
      EXPECT_EQ(t.col(name).dtype(), expected.col(name).dtype()) << name;
    }
  }
  // A key repeated in the first dataset is refused even when the second repeats it too.
  TableMap df;
  const Rows repeated = {{O, O, O, O, Value(1)}, {O, O, O, O, Value(2)}};
  df.insert_or_assign("UGAdm", count_table("UGAdm", "applied_count", repeated));
  df.insert_or_assign("enr_UGAdm", count_table("enr_UGAdm", "enr_stat_count", repeated));
  EXPECT_THROW(merge_levels(df, "UG", {"UGAdm", "enr_UGAdm"}), std::runtime_error);
}

// A level table row for the final merge.
struct Row {
  const char* level;
  const char* race;
  const char* field;
  const char* credlevel;
  const char* var;
  Value value;
};

// Builds a level table with sex set to Overall. A quantile table (quant) gets label QT with
// applied_low 280.5 and applied_high 290.0, a count table gets label 1 and the metric 3.0, and
// level comes last.
Table level_table(const std::vector<Row>& rows, const std::string& metric, bool quant) {
  std::vector<Value> lv, race, sex, field, cred, var, val, label, m1, m2;
  for (const auto& r : rows) {
    lv.emplace_back(r.level);
    race.emplace_back(r.race);
    sex.push_back(O);
    field.emplace_back(r.field);
    cred.emplace_back(r.credlevel);
    var.emplace_back(r.var);
    val.push_back(r.value);
    label.emplace_back(quant ? Value("QT") : Value(1));
    m1.push_back(Value(quant ? 280.5 : 3.0));
    m2.push_back(Value(quant ? 290.0 : 4.0));
  }
  std::vector<std::pair<std::string, std::vector<Value>>> cols = {{"race_eth", race},
                                                                  {"sex", sex},
                                                                  {"field", field},
                                                                  {"credlevel", cred},
                                                                  {"subgroup_variable", var},
                                                                  {"subgroup_value", val},
                                                                  {"subgroup_value_label", label}};
  if (quant) {
    cols.emplace_back("applied_low", m1);
    cols.emplace_back("applied_high", m2);
  } else {
    cols.emplace_back(metric, m1);
  }
  cols.emplace_back("level", lv);
  return make_table(cols);
}

TEST(FinalMerge, MatchesScoreVariantsOrdersGraduateFirstAndWarnsAboutQuantOnlyRows) {
  Table counts = level_table(
      {
          {"UG", "Overall", "Overall", "Overall", "sat_math_5", Value("3")},
          {"UG", "Overall", "Overall", "Overall", "Overall", Value("Overall")},
          {"GR", "1", "STEM", "Overall", "gre_field_5", Value("3")},
          {"GR", "1", "STEM", "7", "gre_field_credlevel_5", Value("2|STEM|7")},
          {"GR", "Overall", "Overall", "Overall", "fam_incm", Value("1")},
      },
      "applied_count", false);
  Table quants = level_table(
      {
          {"GR", "1", "STEM", "Overall", "gre_score_5", Value(3)},
          {"GR", "1", "STEM", "7", "gre_score_5", Value(2)},
          {"UG", "Overall", "Overall", "Overall", "sat_math_5", Value(3)},
          {"GR", "1", "-99", "Overall", "gre_score_5", Value(1)},
          {"GR", "1", "-99", "Overall", "gre_score_5", Value(2)},
          {"GR", "1", "STEM", "99", "gre_score_5", Value(4)},
      },
      "", true);
  ::testing::internal::CaptureStderr();
  // The UG sat_math_5 quantile with number 3 lands on the count row whose value is text 3. GR
  // gre_score_5 at credlevel Overall lands on gre_field_5, and at credlevel 7 with value 2 on
  // gre_field_credlevel_5 with value 2|STEM|7. The two field -99 rows and the credlevel 99 row
  // find no count row and make up the 3 quant-only rows of the warning.
  Table t = final_merge(counts, quants);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("3 rows present only in quant file during merge. Example keys:\n"),
            std::string::npos);
  EXPECT_NE(err.find("level_key race_eth_key sex_key field_key credlevel_key "
                     "subgroup_variable_key subgroup_value_key"),
            std::string::npos);
  // The listed example keys put the -99 rows before the STEM one.
  EXPECT_LT(err.find("-99"), err.find("STEM"));

  // Rows follow key order: GR before UG, race 1 before Overall, and credlevel 7 before Overall.
  // fam_incm and the UG Overall row have no quantiles, so their applied_low is blank.
  EXPECT_EQ(texts(t, "level"), (std::vector<std::string>{"GR", "GR", "GR", "UG", "UG"}));
  EXPECT_EQ(texts(t, "subgroup_variable"),
            (std::vector<std::string>{"gre_field_credlevel_5", "gre_field_5", "fam_incm", "Overall",
                                      "sat_math_5"}));
  EXPECT_EQ(texts(t, "subgroup_value"),
            (std::vector<std::string>{"2|STEM|7", "3", "1", "Overall", "3"}));
  EXPECT_EQ(texts(t, "applied_low"), (std::vector<std::string>{"280.5", "280.5", "", "", "280.5"}));
  EXPECT_EQ(t.names().back(), "applied_high");
  // The quantile table's own label column is not carried over, so only applied_low and
  // applied_high are added, at the end.
  EXPECT_FALSE(t.has("subgroup_value_label_y"));
  EXPECT_EQ(t.num_cols(), counts.num_cols() + 2);
}

// The count rows come out in key order with their cells, whether they arrive in order, in two
// stretches that swap places (turned in place), a few stretches (copied as blocks) or scattered
// (moved row by row).
TEST(FinalMerge, RowsFollowTheirKeysWhateverTheArrivalOrder) {
  constexpr size_t N = 300;
  auto in_order = [](size_t i) { return i; };
  // Each function maps arrival index to key rank. rotated sends ranks 170 to 299 first, then 0 to
  // 169. three_runs sends 200 to 299, then 0 to 99, then 100 to 199. scattered steps by 7 through
  // all 300 ranks.
  auto rotated = [](size_t i) { return (i + 170) % N; };
  auto three_runs = [](size_t i) { return i < 100 ? i + 200 : i < 200 ? i - 100 : i - 100; };
  auto scattered = [](size_t i) { return (i * 7) % N; };  // 7 and 300 share no factor
  for (const auto& [name, position] :
       std::vector<std::pair<const char*, std::function<size_t(size_t)>>>{
           {"in order", in_order},
           {"rotated", rotated},
           {"three runs", three_runs},
           {"scattered", scattered}}) {
    SCOPED_TRACE(name);
    std::vector<Value> lv, race, sex, field, cred, var, val, label, metric;
    for (size_t i = 0; i < N; ++i) {
      const size_t rank = position(i);  // the row's place in key order
      // Ranks below 150 are GR, which sorts before UG, and the zero-padded value makes text order
      // equal rank order, so key order is rank order.
      lv.emplace_back(rank < 150 ? "GR" : "UG");
      for (auto* c : {&race, &sex, &field, &cred}) c->push_back(O);
      var.emplace_back("fam_incm");
      val.emplace_back(fmt::format("{:03}", rank));
      label.emplace_back(Value(1));
      metric.emplace_back(Value(static_cast<long long>(rank)));
    }
    Table counts = make_table({{"race_eth", race},
                               {"sex", sex},
                               {"field", field},
                               {"credlevel", cred},
                               {"subgroup_variable", var},
                               {"subgroup_value", val},
                               {"subgroup_value_label", label},
                               {"applied_count", metric},
                               {"level", lv}});
    // The single quantile row, with value 007, matches rank 7 only, so output row 7 gets 280.5 and
    // row 8 stays blank.
    Table quants =
        level_table({{"GR", "Overall", "Overall", "Overall", "fam_incm", Value("007")}}, "", true);
    // Each arrival order is checked with one thread and with three.
    for (size_t threads : {1, 3}) {
      Table t = final_merge(counts, quants, threads);
      ASSERT_EQ(t.num_rows(), N);
      const Column& out = t.col("applied_count");
      EXPECT_EQ(out.dtype(), Dtype::Int);
      for (size_t r = 0; r < N; ++r) {
        ASSERT_EQ(out[r].as_int(), static_cast<int64_t>(r)) << "row " << r;
        ASSERT_EQ(t.at(r, "subgroup_value").as_text(), fmt::format("{:03}", r));
      }
      EXPECT_EQ(t.at(7, "applied_low").as_real(), 280.5);
      EXPECT_TRUE(t.at(8, "applied_low").is_missing());
    }
  }
}

TEST(FinalMerge, EmptyQuantilesReturnTheCountTableAndRepeatedKeysAreRefused) {
  Table counts = level_table({{"UG", "Overall", "Overall", "Overall", "Overall", O},
                              {"GR", "Overall", "Overall", "Overall", "Overall", O}},
                             "applied_count", false);
  // With an empty quantile table the count table comes back unchanged, keeping even its
  // UG-before-GR order.
  Table same = final_merge(counts, Table());
  EXPECT_EQ(texts(same, "level"), (std::vector<std::string>{"UG", "GR"}));
  EXPECT_EQ(same.names(), counts.names());

  Table quants =
      level_table({{"UG", "Overall", "Overall", "Overall", "sat_math_5", Value(1)}}, "", true);
  // These two rows differ only in gre_field_5 against gre_score_5, yet final_merge refuses them as
  // a repeated key and names the left side.
  Table twice = level_table({{"GR", "1", "STEM", "Overall", "gre_field_5", Value("3")},
                             {"GR", "1", "STEM", "Overall", "gre_score_5", Value("3")}},
                            "applied_count", false);
  try {
    final_merge(twice, quants);
    FAIL() << "repeated count keys accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("left"), std::string::npos);
  }
  // Number 1 and text 1 count as the same key, so the quantile side is refused and the error names
  // the right side.
  Table qtwice = level_table({{"UG", "Overall", "Overall", "Overall", "sat_math_5", Value(1)},
                              {"UG", "Overall", "Overall", "Overall", "sat_math_5", Value("1")}},
                             "", true);
  try {
    final_merge(counts, qtwice);
    FAIL() << "repeated quantile keys accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("right"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
