/*
 * Tests that fill_eligibility turns task outlines into per-level rules and that
 * normalize_cross_dataset_missing uses those rules to fill missing metric cells. Each normalize
 * call takes a table built by frame, a mode string ("counts" or "quantiles"), the eligibility
 * built from the same outlines, and the list of available datasets. In the expectations, a row is
 * filled differently depending on whether the task covers its breakdown, subgroup and level.
 */
#include <gtest/gtest.h>

#include "post_processing/missing_values.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::M;
using testing::make_table;
using testing::nums;
using testing::texts;

// Breakdown column lists shared by the task outlines below; CF reaches the eligibility rules
// unchanged, as the check on GR's Overall rule shows.
const std::vector<std::string> RS = {"race_eth", "sex"};
const std::vector<std::string> GR4 = {"race_eth", "sex", "credlevel", "field"};
const std::vector<std::string> CF = {"credlevel", "field"};

// Each outline gives a dataset, a metric, the breakdown columns and the subgroup variables it is
// computed for; an empty list means the task has no breakdown or no subgroups.
std::vector<CountTaskOutline> count_tasks() {
  return {
      {"UGAdm", "applied_count", RS, {"fam_incm", "sat_math_5"}},
      {"UGAdm", "simp_enr_stat_count", {}, {}},
      {"enr_UGAdm", "gpa_yr1_mean", RS, {"fam_incm"}},
      {"enr_UGAdm", "tuit_fees_mean", RS, {}},
      {"enr_GRAdm", "tuit_fees_mean", CF, {}},
      {"enr_GRAdm", "gpa_yr1_count", RS, {}},
  };
}

// All six datasets across both levels, so no task is dropped for lack of data.
const std::vector<std::string> ALL_TABS = {"UGAdm", "enr_UGAdm", "UGComp",
                                           "GRAdm", "enr_GRAdm", "GRComp"};

// Rows: level, race_eth, sex, field, credlevel, subgroup_variable.
Table frame(const std::vector<std::array<const char*, 6>>& rows,
            const std::vector<std::string>& metrics) {
  // Column order matters: indices 0 to 4 are filled positionally from each row, and every row gets
  // subgroup_value "1" and an empty label.
  std::vector<std::pair<std::string, std::vector<Value>>> cols = {{"race_eth", {}},
                                                                  {"sex", {}},
                                                                  {"field", {}},
                                                                  {"credlevel", {}},
                                                                  {"subgroup_variable", {}},
                                                                  {"subgroup_value", {}},
                                                                  {"subgroup_value_label", {}}};
  for (const auto& r : rows) {
    // r[i + 1] skips r[0], the level, so race_eth through subgroup_variable line up with cols[0]
    // to cols[4].
    for (size_t i = 0; i < 5; ++i) cols[i].second.emplace_back(r[i + 1]);
    cols[5].second.emplace_back("1");
    cols[6].second.emplace_back("");
  }
  // Each metric column starts as rows.size() copies of M.
  for (const auto& m : metrics) cols.emplace_back(m, std::vector<Value>(rows.size(), M));
  std::vector<Value> level;
  for (const auto& r : rows) level.emplace_back(r[0]);
  // The level column is appended after the metric columns, so it comes last.
  cols.emplace_back("level", level);
  return make_table(cols);
}

TEST(FillEligibility, CountRulesPerLevelAndQuantileConstraints) {
  // With only UGAdm and enr_GRAdm available, the enr_UGAdm tasks add nothing. UG's keys are the
  // UGAdm subgroups plus Overall, and UG's Overall rule holds the two UGAdm metrics.
  Eligibility e = fill_eligibility(count_tasks(), {"UGAdm", "enr_GRAdm"});
  EXPECT_EQ(e.keys(), (std::vector<std::string>{"UG", "GR"}));
  EXPECT_EQ(e.at("UG").keys(), (std::vector<std::string>{"fam_incm", "sat_math_5", "Overall"}));
  EXPECT_EQ(e.at("UG").at("Overall").columns.size(), 2u);
  EXPECT_EQ(e.at("GR").at("Overall").columns[0].second, CF);
  EXPECT_EQ(detail::dataset_level("enr_GRAdm"), "GR");
  EXPECT_EQ(detail::dataset_level("UGComp"), "UG");

  // The three outline columns give 3 bases × low/high = 6 rule columns, from applied_low to
  // enr_stat_high. The field=Law constraint is carried into the rule.
  std::vector<QuantileTaskOutline> q = {
      {"GRAdm", "lsat_score_5", GR4, {"applied", "adm_stat"}, {{"field", {Value("Law")}}}},
      {"enr_GRAdm", "lsat_score_5", GR4, {"enr_stat"}, {{"field", {Value("Law")}}}},
  };
  Eligibility qe = fill_eligibility(q, ALL_TABS);
  const auto& rule = qe.at("GR").at("lsat_score_5");
  ASSERT_EQ(rule.columns.size(), 6u);
  EXPECT_EQ(rule.columns[0].first, "applied_low");
  EXPECT_EQ(rule.columns[5].first, "enr_stat_high");
  EXPECT_EQ(rule.constraints.at("field"), (std::vector<Value>{Value("Law")}));
}

TEST(NormalizeMissing, CountsModeFillsZeroMinus99OrMinus7ByBreakdown) {
  const std::vector<std::string> metrics = {"applied_count", "simp_enr_stat_count", "gpa_yr1_mean",
                                            "tuit_fees_mean", "gpa_yr1_count"};
  Table t = frame({{
                      {"UG", "3", "Overall", "Overall", "Overall", "fam_incm"},
                      {"UG", "Overall", "Overall", "Overall", "Overall", "Overall"},
                      {"UG", "3", "Overall", "Overall", "Overall", "Overall"},
                      {"GR", "Overall", "Overall", "STEM", "7", "Overall"},
                      {"GR", "1", "Overall", "STEM", "7", "Overall"},
                      {"UG", "Overall", "Overall", "Overall", "Overall", "sat_math_5"},
                  }},
                  metrics);
  t.col("applied_count")[5] = Value(0.0);  // present values stay
  // Per the expectations, UG rows that fit the applied_count task get 0 and GR rows get -7, since
  // no GR task has that metric. simp_enr_stat_count has no breakdown or subgroups, so only the
  // all-Overall row 1 gets 0. tuit_fees_mean gets -99 on GR row 3 (STEM/7 fits CF) but -7 on row
  // 4, whose race 1 is outside CF. gpa_yr1_count's RS breakdown fits no row.
  Table out = normalize_cross_dataset_missing(t, "counts",
                                              fill_eligibility(count_tasks(), ALL_TABS), ALL_TABS);
  EXPECT_EQ(nums(out, "applied_count"), (std::vector<std::string>{"0", "0", "0", "-7", "-7", "0"}));
  EXPECT_TRUE(out.col("applied_count")[5].is_real());
  EXPECT_EQ(nums(out, "simp_enr_stat_count"),
            (std::vector<std::string>{"-7", "0", "-7", "-7", "-7", "-7"}));
  EXPECT_EQ(nums(out, "gpa_yr1_mean"),
            (std::vector<std::string>{"-99", "-99", "-99", "-7", "-7", "-7"}));
  EXPECT_EQ(nums(out, "tuit_fees_mean"),
            (std::vector<std::string>{"-7", "-99", "-99", "-99", "-7", "-7"}));
  EXPECT_EQ(nums(out, "gpa_yr1_count"),
            (std::vector<std::string>{"-7", "-7", "-7", "-7", "-7", "-7"}));
  // Keys and labels are never filled.
  EXPECT_EQ(texts(out, "subgroup_value_label"), texts(t, "subgroup_value_label"));
}

TEST(NormalizeMissing, QuantilesModeUsesRecodedScoreNamesAndConstraints) {
  std::vector<QuantileTaskOutline> q = {
      {"UGAdm", "sat_math_5", RS, {"applied"}, {}},
      {"GRAdm", "gre_score_5", GR4, {"applied"}, {}},
      {"GRAdm", "lsat_score_5", GR4, {"applied"}, {{"field", {Value("Law")}}}},
  };
  const std::vector<std::string> cuts = {"applied_low", "applied_high"};
  // Row 0 is the Law row and gets -99. Row 1 has field Overall, which fails the Law constraint, so
  // it gets -7. Row 2 keeps its preset 281 in applied_low. UG pell_elig and GR fam_incm get -7,
  // and UG sat_math_5 gets -99.
  Table t = frame({{
                      {"GR", "1", "0", "Law", "7", "lsat_field_credlevel_5"},
                      {"GR", "1", "0", "Overall", "7", "lsat_credlevel_5"},
                      {"GR", "1", "0", "STEM", "Overall", "gre_field_5"},
                      {"UG", "1", "0", "Overall", "Overall", "pell_elig"},
                      {"UG", "1", "0", "Overall", "Overall", "sat_math_5"},
                      {"GR", "1", "0", "STEM", "Overall", "fam_incm"},
                  }},
                  cuts);
  t.col("applied_low")[2] = Value(281.0);
  Table out =
      normalize_cross_dataset_missing(t, "quantiles", fill_eligibility(q, ALL_TABS), ALL_TABS);
  EXPECT_EQ(nums(out, "applied_low"),
            (std::vector<std::string>{"-99", "-7", "281", "-7", "-99", "-7"}));
  EXPECT_EQ(nums(out, "applied_high"),
            (std::vector<std::string>{"-99", "-7", "-99", "-7", "-99", "-7"}));

  // No admissions dataset: unchanged. A level without one keeps its missing cells.
  Table none = normalize_cross_dataset_missing(t, "quantiles", fill_eligibility(q, {"UGComp"}),
                                               {"UGComp", "GRComp"});
  EXPECT_EQ(texts(none, "applied_high"), texts(t, "applied_high"));
  // Without UGAdm, the UG rows 3 and 4 keep their missing cells, which read as empty text. The GR
  // rows are filled exactly as with all datasets.
  const std::vector<std::string> gr_only = {"GRAdm", "UGComp"};
  Table part =
      normalize_cross_dataset_missing(t, "quantiles", fill_eligibility(q, gr_only), gr_only);
  EXPECT_EQ(nums(part, "applied_high"),
            (std::vector<std::string>{"-99", "-7", "-99", "", "", "-7"}));
}

}  // namespace
}  // namespace vorn
