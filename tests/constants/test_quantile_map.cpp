/*
 * Tests the quantile task map that quantile_map builds: four datasets, each with one Admissions
 * section keyed by QuantTask, twenty tasks in all. A task's fixed groupings and filters depend on
 * whether its dataset is graduate or enrolled-only. Field constraints apply only to the LSAT and
 * MCAT tasks. A BlankStatus argument adds a fill code to a fixed grouping.
 */
#include <gtest/gtest.h>

#include "constants/quantile_map.hpp"

namespace vorn {
namespace {

TEST(QuantileMap, TwentyTasksWithFiltersAndConstraints) {
  QuantileMap map = quantile_map();
  EXPECT_EQ(map.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm", "GRAdm", "enr_GRAdm"}));
  size_t count = 0;
  for (const auto& [ds, sections] : map) {
    EXPECT_EQ(sections.keys(), std::vector<std::string>{"Admissions"});
    for (const auto& [key, def] : sections.at("Admissions")) {
      ++count;
      EXPECT_EQ(key.df, ds);
      // func is 5 in every task key, and subgroups are never set.
      EXPECT_EQ(key.func, 5);
      EXPECT_FALSE(def.subgroups.has_value());
      // Datasets with GR in the name also fix credlevel and field alongside race_eth and sex.
      const bool grad = ds.find("GR") != std::string::npos;
      EXPECT_EQ(def.fixed.keys(),
                grad ? (std::vector<std::string>{"race_eth", "sex", "credlevel", "field"})
                     : (std::vector<std::string>{"race_eth", "sex"}));
      // rfind with position 0 tests whether the name starts with enr_. Those datasets filter on
      // enr_stat, the others on applied and adm_stat, and every filter holds the single value 1.
      const bool enr = ds.rfind("enr_", 0) == 0;
      EXPECT_EQ(def.filters.keys(), enr ? std::vector<std::string>{"enr_stat"}
                                        : (std::vector<std::string>{"applied", "adm_stat"}));
      for (const auto& [f, vals] : def.filters) EXPECT_EQ(vals, ValueList{Value(1)});
      if (key.variable == "lsat_score")
        EXPECT_EQ(def.constraints.at("field"), ValueList{Value("Law")});
      else if (key.variable == "mcat_score")
        EXPECT_EQ(def.constraints.at("field"), ValueList{Value("Health")});
      else
        EXPECT_TRUE(def.constraints.empty());
    }
  }
  EXPECT_EQ(count, 20u);
  std::vector<std::string> ug;
  for (const auto& [key, def] : map.at("UGAdm").at("Admissions")) ug.push_back(key.variable);
  EXPECT_EQ(ug, (std::vector<std::string>{"secndry_gpa", "sat_ovrall", "sat_math", "sat_read",
                                          "act_comp", "act_math", "act_eng"}));
  // A task key is variable, dataset and func. The GRE task fixes 6 credlevel values and 12 field
  // values.
  const auto& gre = map.at("GRAdm").at("Admissions").at(QuantTask{"gre_score", "GRAdm", 5});
  EXPECT_EQ(gre.fixed.at("credlevel").size(), 6u);
  EXPECT_EQ(gre.fixed.at("field").size(), 12u);
}

TEST(QuantileMap, BlankFillCodesDoNotAccumulate) {
  // A fill code for GRAdm.sex. After a second call with the same status, sex still lists -103 once
  // after 0 and 1, in both GRAdm and enr_GRAdm, while enr_UGAdm keeps just 0 and 1.
  BlankStatus bs;
  bs["GRAdm"]["sex"] = Value(-103);
  QuantileMap a = quantile_map(bs);
  QuantileMap b = quantile_map(bs);
  const ValueList filled = {Value(0), Value(1), Value(-103)};
  for (const char* ds : {"GRAdm", "enr_GRAdm"})
    for (const auto& [k, d] : b.at(ds).at("Admissions")) EXPECT_EQ(d.fixed.at("sex"), filled);
  for (const auto& [k, d] : b.at("enr_UGAdm").at("Admissions"))
    EXPECT_EQ(d.fixed.at("sex"), (ValueList{Value(0), Value(1)}));
  (void)a;
}

}  // namespace
}  // namespace vorn
