/*
 * Tests that prune_rows drops score-subgroup rows whose field or credlevel does not fit the score
 * variable, returns new tables, passes an empty table through and throws for an unrecognised table
 * key.
 */
#include <gtest/gtest.h>

#include "post_processing/pruning.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::make_table;
using testing::texts;

TEST(PruneRows, DropsScoreRowsOutsideTheirFieldAndCredentialLevel) {
  TableMap in;
  in.insert_or_assign(
      "agg_data",
      make_table({
          {"subgroup_variable",
           {Value("gre_score_5"), Value("gre_score_5"), Value("gre_field_5"), Value("gre_field_5"),
            Value("lsat_credlevel_5"), Value("lsat_credlevel_5"), Value("gre_field_credlevel_5"),
            Value("fam_incm")}},
          {"field",
           {Value("Law"), Value("Overall"), Value("STEM"), Value("STEM"), Value("Overall"),
            Value("Law"), Value("STEM"), Value("STEM")}},
          {"credlevel",
           {Value("Overall"), Value("Overall"), Value("Overall"), Value("7"), Value("7"),
            Value("7"), Value("7"), Value("7")}},
          {"row", {Value(0), Value(1), Value(2), Value(3), Value(4), Value(5), Value(6), Value(7)}},
      }));
  in.insert_or_assign(
      "quant_data",
      make_table({
          {"subgroup_variable",
           {Value("lsat_score_5"), Value("lsat_score_5"), Value("mcat_score_5"),
            Value("mcat_score_5"), Value("gre_score_5")}},
          {"field", {Value("Overall"), Value("Law"), Value(-99), Value("Health"), Value("STEM")}},
          {"row", {Value(0), Value(1), Value(2), Value(3), Value(4)}},
      }));
  // In agg_data, gre_score_5 keeps only the field-Overall row, and gre_field_5 keeps only its
  // credlevel-Overall row. lsat_credlevel_5 keeps field Overall, and fam_incm always stays. In
  // quant_data, lsat_score_5 survives only with Law and mcat_score_5 only with Health.
  TableMap out = prune_rows(in);
  EXPECT_EQ(texts(out.at("agg_data"), "row"), (std::vector<std::string>{"1", "2", "4", "6", "7"}));
  EXPECT_EQ(texts(out.at("quant_data"), "row"), (std::vector<std::string>{"1", "3", "4"}));
  // Inputs are not changed; a table without the driver column stays whole.
  EXPECT_EQ(in.at("agg_data").num_rows(), 8u);
  // A recognised key with a table of no columns comes back as a table of no columns.
  TableMap empty;
  empty.insert_or_assign("quant_data", Table());
  EXPECT_EQ(prune_rows(empty).at("quant_data").num_cols(), 0u);
  TableMap unknown;
  unknown.insert_or_assign("other", Table());
  EXPECT_THROW(prune_rows(unknown), std::out_of_range);
}

}  // namespace
}  // namespace vorn
