/*
 * Tests the per-cohort table of computed-column definitions built by computed_cols and the
 * execution order that detail::get_execution_order derives from it. The table is built from
 * mapping sets made from a small four-entry CIP map. It also checks lookups_schema, which lists
 * the columns of each analysis dataset including the enr_ variants, and the UG and GR aggregate
 * column lists in detail::agg_cols. The expectations are exact counts and sequences, so adding,
 * removing or reordering a definition shows up here.
 */
#include <gtest/gtest.h>

#include <set>

#include "constants/computed_cols.hpp"
#include "constants/lookups_schema.hpp"
#include "pre_processing/compute_cols.hpp"

namespace vorn {
namespace {

// Four CIP entries, each in a different group, passed through build_mapping_sets. The GRAdm field
// definition built from them is expected to hold four mapping sets.
std::vector<MappingSet> cip_sets() {
  OrderedMap<std::string, std::string> cip = {
      {"99.99", "Not provided"}, {"22.01", "Law"}, {"51.00", "Health"}, {"11.01", "STEM"}};
  return build_mapping_sets(cip);
}

TEST(ComputedColsTable, HoldsEveryCohortsDefinitions) {
  auto table = computed_cols(cip_sets());
  EXPECT_EQ(table.keys(), (std::vector<std::string>{"UGAdm", "UGComp", "GRAdm", "GRComp"}));
  // These counts equal the lengths of the execution orders below, 62 for UGAdm and 44 for GRAdm.
  EXPECT_EQ(table.at("UGAdm").size(), 62u);
  EXPECT_EQ(table.at("GRAdm").size(), 44u);
  for (const char* c : {"UGComp", "GRComp"}) {
    // Each completion cohort holds exactly one definition, a completed Flag that defaults to 1.
    ASSERT_EQ(table.at(c).size(), 1u);
    const ComputedColDef& d = table.at(c).at("completed");
    EXPECT_EQ(d.type, TransformType::Flag);
    EXPECT_EQ(d.default_value, Value(1));
  }
  const ComputedColDef& field = table.at("GRAdm").at("field");
  // field is a code column typed as string, carrying the four CIP mapping sets.
  EXPECT_TRUE(field.code_column);
  EXPECT_EQ(field.value_type, "string");
  EXPECT_EQ(field.mapping_sets.size(), 4u);
  // Every QuantileBins definition in UGAdm asks for five bins.
  for (const auto& [name, def] : table.at("UGAdm"))
    if (def.type == TransformType::QuantileBins) {
      EXPECT_EQ(def.bins, 5) << name;
    }
}

// The execution order is the order of the derivation trace of a complete cohort.
TEST(ComputedColsTable, ExecutionOrderFollowsGenerations) {
  auto table = computed_cols(cip_sets());
  // The comparison is exact, so any change that moves a definition between generations, or
  // reorders names within one, changes this list.
  std::vector<std::string> ug = {"applied",
                                 "simp_enr_stat",
                                 "not_first_full",
                                 "not_remed_crs",
                                 "unk_remed_crs",
                                 "not_conted_crs",
                                 "unk_conted_crs",
                                 "revised_grad",
                                 "not_needaid_award",
                                 "unk_needaid_award",
                                 "not_needaid_recd",
                                 "unk_needaid_recd",
                                 "needaid_recd_counts",
                                 "needaid_award_val",
                                 "needaid_recd_val",
                                 "not_notneedaid_award",
                                 "unk_notneedaid_award",
                                 "not_notneedaid_recd",
                                 "unk_notneedaid_recd",
                                 "notneedaid_award_val",
                                 "notneedaid_recd_val",
                                 "not_lclstatfedaid_award",
                                 "unk_lclstatfedaid_award",
                                 "not_lclstatfedaid_recd",
                                 "unk_lclstatfedaid_recd",
                                 "lclstatfedaid_recd_counts",
                                 "lclstatfedaid_award_val",
                                 "lclstatfedaid_recd_val",
                                 "not_ba_seek",
                                 "unk_ba_seek",
                                 "not_adm_stat",
                                 "not_enr_stat",
                                 "not_fa_stat",
                                 "unk_fa_stat",
                                 "secndry_gpa_5",
                                 "sat_ovrall_5",
                                 "sat_math_5",
                                 "sat_read_5",
                                 "act_comp_5",
                                 "act_math_5",
                                 "act_eng_5",
                                 "grad_exclude",
                                 "needaid_recd_incl",
                                 "needaid_award_counts",
                                 "notneedaid_recd_incl",
                                 "notneedaid_award_counts",
                                 "lclstatfedaid_recd_incl",
                                 "lclstatfedaid_award_counts",
                                 "adjusted_grad",
                                 "notneedaid_recd_counts",
                                 "instaid_award_N",
                                 "not_comp_100",
                                 "unk_comp_100",
                                 "not_comp_150",
                                 "unk_comp_150",
                                 "instaid_recd_N",
                                 "instaid_award",
                                 "totalaid_award_N",
                                 "totalaid_recd_N",
                                 "instaid_recd",
                                 "totalaid_award",
                                 "totalaid_recd"};
  // get_execution_order takes only the cohort's definition map. Its 62-name result has the same
  // length as the UGAdm definition count checked above.
  EXPECT_EQ(detail::get_execution_order(table.at("UGAdm")), ug);
  std::vector<std::string> gr = {"applied",
                                 "credlevel",
                                 "field",
                                 "not_adm_stat",
                                 "simp_enr_stat",
                                 "not_enr_stat",
                                 "not_full_time",
                                 "unk_full_time",
                                 "not_fa_stat",
                                 "unk_fa_stat",
                                 "not_instaid_award",
                                 "unk_instaid_award",
                                 "not_instaid_recd",
                                 "unk_instaid_recd",
                                 "not_lclstatfedaid_award",
                                 "unk_lclstatfedaid_award",
                                 "not_lclstatfedaid_recd",
                                 "unk_lclstatfedaid_recd",
                                 "instaid_award_val",
                                 "instaid_recd_val",
                                 "lclstatfedaid_award_val",
                                 "lclstatfedaid_recd_val",
                                 "gre_score_5",
                                 "gre_credlevel_5",
                                 "gre_field_5",
                                 "gre_field_credlevel_5",
                                 "lsat_score_5",
                                 "lsat_field_5",
                                 "lsat_credlevel_5",
                                 "lsat_field_credlevel_5",
                                 "mcat_score_5",
                                 "mcat_field_5",
                                 "mcat_credlevel_5",
                                 "mcat_field_credlevel_5",
                                 "instaid_recd_incl",
                                 "instaid_award_counts",
                                 "lclstatfedaid_recd_incl",
                                 "lclstatfedaid_award_counts",
                                 "instaid_recd_counts",
                                 "lclstatfedaid_recd_counts",
                                 "totalaid_award_N",
                                 "totalaid_recd_N",
                                 "totalaid_award",
                                 "totalaid_recd"};
  // 44 names, the same length as the GRAdm definition count above.
  EXPECT_EQ(detail::get_execution_order(table.at("GRAdm")), gr);
}

TEST(ComputedColsTable, AmountValuesCountNotApplicableAsZero) {
  auto table = computed_cols(cip_sets());
  for (const auto& [cohort, defs] : table)
    for (const auto& [name, def] : defs) {
      // Only ZeroOut definitions are checked. Each must have exactly one mapping set whose values
      // are -1 and -3, in that order.
      if (def.type != TransformType::ZeroOut) continue;
      ASSERT_EQ(def.mapping_sets.size(), 1u) << name;
      EXPECT_EQ(def.mapping_sets[0].values, (std::vector<Value>{-1, -3})) << name;
    }
}

TEST(LookupsSchema, ListsEveryAnalysisDataset) {
  const auto& schema = lookups_schema();
  EXPECT_EQ(schema.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp", "GRAdm",
                                                     "enr_GRAdm", "GRComp"}));
  // Expected sizes, in the key order above: UGAdm 28, enr_UGAdm 74, UGComp 4, GRAdm 29, enr_GRAdm
  // 44, GRComp 4.
  const size_t sizes[] = {28, 74, 4, 29, 44, 4};
  size_t i = 0;
  for (const auto& [name, cols] : schema) {
    EXPECT_EQ(cols.size(), sizes[i++]) << name;
    // A set of the same size as the list means no column name repeats within a dataset.
    EXPECT_EQ(std::set<std::string>(cols.begin(), cols.end()).size(), cols.size()) << name;
  }
  EXPECT_EQ(detail::agg_cols().at("UG").size(), 14u);
  EXPECT_EQ(detail::agg_cols().at("GR").size(), 18u);
  const auto& ug = detail::agg_cols().at("UG");
  // std::equal reads only the 14 UG aggregate columns, so this checks that they open the 74-column
  // enr_UGAdm list in the same order.
  EXPECT_TRUE(std::equal(ug.begin(), ug.end(), schema.at("enr_UGAdm").begin()));
  EXPECT_EQ(schema.at("UGComp"),
            (std::vector<std::string>{"completed", "comp_gpa", "race_eth", "sex"}));
}

}  // namespace
}  // namespace vorn
