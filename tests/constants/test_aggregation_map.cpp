/*
 * Tests aggregation_map(): dataset tabs, then domains, then task definitions. Checks cover task
 * counts and order, output column names and renames, include_zero flags, fixed and subgroup specs,
 * and how a BlankStatus adds the -103 sex code to the datasets of its cohort. Helpers flatten the
 * nested map or find one task by variable and function.
 */
#include <gtest/gtest.h>

#include <set>

#include "constants/aggregation_map.hpp"

namespace vorn {
namespace {

std::vector<std::pair<AggTask, AggTaskDef>> _tasks(const AggregationMap& map) {
  // Flattens tab, then domain, then tasks into pairs, keeping map order.
  std::vector<std::pair<AggTask, AggTaskDef>> out;
  for (const auto& [tab, domains] : map)
    for (const auto& [domain, tasks] : domains)
      for (const auto& kv : tasks) out.push_back(kv);
  return out;
}

const AggTaskDef& _find(const AggregationMap& map, const std::string& tab,
                        const std::string& variable, AggFunc func) {
  // Returns the first task in the tab with this variable and function, searching every domain. If
  // none matches, it throws std::out_of_range carrying the variable name.
  for (const auto& [dom, tasks] : map.at(tab))
    for (const auto& [key, def] : tasks)
      if (key.variable == variable && key.func == func) return def;
  throw std::out_of_range(variable);
}

TEST(AggregationMap, HoldsAllTasksInTableOrder) {
  AggregationMap map = aggregation_map();
  EXPECT_EQ(map.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp", "GRAdm",
                                                  "enr_GRAdm", "GRComp"}));
  auto tasks = _tasks(map);
  // 128 = 7 + 74 + 3 + 7 + 34 + 3, the per-tab counts checked below.
  EXPECT_EQ(tasks.size(), 128u);
  std::map<std::string, int> per_tab;
  for (const auto& [k, d] : tasks) {
    // Counting by k.df matches counting by tab because the loop below asserts that they are equal.
    ++per_tab[k.df];
  }
  EXPECT_EQ(per_tab["UGAdm"], 7);
  EXPECT_EQ(per_tab["enr_UGAdm"], 74);
  EXPECT_EQ(per_tab["UGComp"], 3);
  EXPECT_EQ(per_tab["GRAdm"], 7);
  EXPECT_EQ(per_tab["enr_GRAdm"], 34);
  EXPECT_EQ(per_tab["GRComp"], 3);
  EXPECT_EQ(map.at("UGAdm").keys(),
            (std::vector<std::string>{"Admissions", "Enrollment", "Cost", "First_Look"}));
  // No two tasks of one dataset share an output column; every task's df is its tab.
  std::set<std::string> outputs;
  for (const auto& [tab, domains] : map)
    for (const auto& [domain, ts] : domains)
      for (const auto& [k, d] : ts) {
        EXPECT_EQ(k.df, tab);
        // insert returns false for a name already seen, so a repeated output column within one tab
        // fails here.
        EXPECT_TRUE(outputs.insert(tab + "/" + agg_output_column(k, d)).second)
            << agg_output_column(k, d);
      }
}

TEST(AggregationMap, AidRenamesAndZeroFlags) {
  AggregationMap map = aggregation_map();
  struct Case {
    const char* tab;
    const char* var;
    AggFunc func;
    bool zero;
    const char* output;
  };
  // A rename replaces the variable stem, so totalaid_award_N gives totalaid_award_count and
  // needaid_recd_incl gives needaid_recd_mean. Otherwise the output name is the variable plus the
  // function suffix. include_zero varies independently of the function.
  for (const Case& c : std::vector<Case>{
           {"enr_UGAdm", "totalaid_award_N", AggFunc::Count, false, "totalaid_award_count"},
           {"enr_UGAdm", "totalaid_recd", AggFunc::Sum, true, "totalaid_recd_sum"},
           {"enr_UGAdm", "needaid_award", AggFunc::Count, false, "needaid_award_count"},
           {"enr_UGAdm", "needaid_recd_incl", AggFunc::Mean, true, "needaid_recd_mean"},
           {"enr_UGAdm", "gpa_yr1", AggFunc::Mean, true, "gpa_yr1_mean"},
           {"enr_GRAdm", "instaid_award", AggFunc::Count, false, "instaid_award_count"},
           {"enr_GRAdm", "instaid_recd_incl", AggFunc::Sum, true, "instaid_recd_sum"},
           {"GRComp", "comp_gpa", AggFunc::Count, true, "comp_gpa_count"},
       }) {
    const AggTaskDef& d = _find(map, c.tab, c.var, c.func);
    EXPECT_EQ(d.include_zero, c.zero) << c.var;
    EXPECT_EQ(agg_output_column(AggTask{c.var, c.tab, c.func}, d), c.output);
  }
  // Without a rename, the output name is built from the variable itself.
  EXPECT_FALSE(_find(map, "enr_UGAdm", "needaid_award", AggFunc::Count).rename.has_value());
  EXPECT_FALSE(_find(map, "enr_GRAdm", "tuit_fees", AggFunc::Mean).subgroups.has_value());
  // This task is pinned only to credlevel and field, in that order, and has no subgroups.
  EXPECT_EQ(_find(map, "enr_GRAdm", "tuit_fees", AggFunc::Mean).fixed->keys(),
            (std::vector<std::string>{"credlevel", "field"}));
  EXPECT_FALSE(_find(map, "GRAdm", "full_time", AggFunc::Count).fixed.has_value());
}

TEST(AggregationMap, CompositeListsOfTheGraduateSubgroups) {
  AggregationMap map = aggregation_map();
  // Subgroup keys follow the order score, field, credlevel, then field and credlevel together,
  // each across gre, lsat and mcat, followed by fam_incm.
  const SubgroupSpec& grs = *_find(map, "GRAdm", "applied", AggFunc::Count).subgroups;
  EXPECT_EQ(grs.keys(), (std::vector<std::string>{
                            "gre_score_5", "lsat_score_5", "mcat_score_5", "gre_field_5",
                            "lsat_field_5", "mcat_field_5", "gre_credlevel_5", "lsat_credlevel_5",
                            "mcat_credlevel_5", "gre_field_credlevel_5", "lsat_field_credlevel_5",
                            "mcat_field_credlevel_5", "fam_incm"}));
  // Each count is the six bins (-1 and 1 through 5) times the field and credlevel values combined.
  // For example, lsat_field_5 is six bins with Law alone.
  EXPECT_EQ(grs.at("gre_field_5").values.size(), 60u);
  EXPECT_EQ(grs.at("gre_credlevel_5").values.size(), 30u);
  EXPECT_EQ(grs.at("gre_field_credlevel_5").values.size(), 300u);
  EXPECT_EQ(grs.at("mcat_field_5").values.size(), 6u);
  EXPECT_EQ(grs.at("mcat_field_credlevel_5").values.size(), 30u);
  ValueList lsat;
  for (const char* b : {"-1", "1", "2", "3", "4", "5"}) lsat.push_back(Value::tuple({b, "Law"}));
  EXPECT_EQ(grs.at("lsat_field_5").values, lsat);
  EXPECT_EQ(grs.at("lsat_field_5").constraints, std::vector<std::string>{"field"});
  EXPECT_TRUE(grs.at("lsat_field_5").composite);
  // Tuples are (bin, field, credlevel) with credlevel varying fastest: 68, then 7, then 17.
  const ValueList& fc = grs.at("gre_field_credlevel_5").values;
  EXPECT_EQ(fc[0], Value::tuple({"-1", "Arts and Humanities", "68"}));
  EXPECT_EQ(fc[1], Value::tuple({"-1", "Arts and Humanities", "7"}));
  EXPECT_EQ(fc[2], Value::tuple({"-1", "Arts and Humanities", "17"}));
  EXPECT_EQ(grs.at("gre_field_credlevel_5").constraints,
            (std::vector<std::string>{"field", "credlevel"}));
  // fam_incm is a plain subgroup, not a composite one.
  EXPECT_FALSE(grs.at("fam_incm").composite);
}

ValueList _sex_of(const AggregationMap& map, const std::string& tab) {
  // Returns the sex list of the first task in the tab that fixes sex, or an empty list if no task
  // does.
  for (const auto& [dom, tasks] : map.at(tab))
    for (const auto& [k, d] : tasks)
      if (d.fixed && d.fixed->contains("sex")) return d.fixed->at("sex");
  return {};
}

TEST(AggregationMap, BlankFillCodeJoinsTheSexListsOfItsCohort) {
  const ValueList plain = {Value(0), Value(1)};
  const ValueList filled = {Value(0), Value(1), Value(-103)};
  BlankStatus none;
  AggregationMap a = aggregation_map(none);
  for (const char* tab : {"UGAdm", "enr_UGAdm", "UGComp", "GRAdm", "enr_GRAdm", "GRComp"})
    EXPECT_EQ(_sex_of(a, tab), plain) << tab;

  BlankStatus ug;
  // Only the undergraduate admission tab is blank-filled, and the code reaches both UGAdm and
  // enr_UGAdm but not UGComp.
  ug["UGAdm"]["sex"] = Value(-103);
  ug["GRAdm"];  // an empty map adds nothing
  AggregationMap b = aggregation_map(ug);
  EXPECT_EQ(_sex_of(b, "UGAdm"), filled);
  EXPECT_EQ(_sex_of(b, "enr_UGAdm"), filled);
  for (const char* tab : {"UGComp", "GRAdm", "enr_GRAdm", "GRComp"})
    EXPECT_EQ(_sex_of(b, tab), plain) << tab;

  // Calls are independent of each other.
  AggregationMap c = aggregation_map();
  EXPECT_EQ(_sex_of(c, "UGAdm"), plain);
  EXPECT_EQ(default_vals().at("UGAdm").at("sex"), plain);

  BlankStatus gr;
  // A graduate blank fill likewise reaches enr_GRAdm, including tasks such as gpa_yr1, but not
  // GRComp.
  gr["GRAdm"]["sex"] = Value(-103);
  AggregationMap d = aggregation_map(gr);
  EXPECT_EQ(_sex_of(d, "enr_GRAdm"), filled);
  EXPECT_EQ(_find(d, "enr_GRAdm", "gpa_yr1", AggFunc::Mean).fixed->at("sex"), filled);
  EXPECT_EQ(_sex_of(d, "GRComp"), plain);
}

}  // namespace
}  // namespace vorn
