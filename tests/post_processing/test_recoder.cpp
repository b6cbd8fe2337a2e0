/*
 * Tests that recoder, given output_recodes built from a bin map and a codebook, replaces codes
 * with labels in the key columns and the subgroup label column, leaving the input table as it was.
 * A second test shows that whether a cell matches a mapping key depends on the kind of the keys:
 * number, text or tuple.
 */
#include <gtest/gtest.h>

#include "post_processing/finishing_touches.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::make_table;
using testing::texts;

// Labels are keyed per dataset, then per column. UGComp's different label for race 3 never reaches
// the output, where every race 3 reads "Asian".
Codebook small_codebook() {
  Codebook cb;
  auto& ug = cb["UGAdm"];
  ug["race_eth"].labels = {{Value(-1), "Race and ethnicity unknown"}, {Value(3), "Asian"}};
  ug["sex"].labels = {{Value(0), "Male"}, {Value(1), "Female"}};
  ug["fam_incm"].labels = {{Value(-1), "Unknown"}, {Value(2), "$30,001-$58,000"}};
  auto& ugc = cb["UGComp"];
  ugc["race_eth"].labels = {{Value(3), "Other label, later cohort"}};
  auto& gr = cb["GRAdm"];
  gr["race_eth"].labels = {{Value(3), "Asian"}};
  gr["sex"].labels = {{Value(0), "Male"}};
  gr["fam_incm"].labels = {{Value(2), "$30,001-$58,000"}};
  return cb;
}

// Bins are keyed by dataset, then "DEFAULT", then subgroup variable. Keys are text values or
// (value, field, credlevel) tuples.
BinMap small_bins() {
  BinMap bins;
  bins["UGAdm"]["DEFAULT"]["sat_math_5"] = {{Value("3"), "528–622"}, {Value("-1"), "Unknown"}};
  bins["GRAdm"]["DEFAULT"]["gre_field_credlevel_5"] = {
      {Value::tuple({"2", "Business", "7"}), "305–308"}};
  return bins;
}

TEST(Recoder, LabelsFromCodebookBinsAndNamesThenCleansUp) {
  const Value tup_known = Value::tuple({"2", "Business", "7"});
  const Value tup_missing = Value::tuple({"3", "Business", "7"});
  const Value tup_unknown = Value::tuple({"-1", "Business", "7"});
  Table t = make_table({
      {"race_eth",
       {Value("3"), Value("-1"), Value("Overall"), Value("3"), Value("3"), Value("3"), Value("3"),
        Value("3"), Value("3"), Value("3")}},
      {"sex",
       {Value("-103"), Value("0"), Value("1"), Value("0"), Value("0"), Value("0"), Value("0"),
        Value("0"), Value("0"), Value("0")}},
      {"field",
       {Value("Overall"), Value("Overall"), Value("Overall"), Value("Business"), Value("Business"),
        Value("Business"), Value("Overall"), Value("Overall"), Value("Overall"), Value("Overall")}},
      {"credlevel",
       {Value("Overall"), Value("Overall"), Value("Overall"), Value("7"), Value("7"), Value("7"),
        Value("68"), Value("99"), Value("Overall"), Value("Overall")}},
      {"subgroup_variable",
       {Value("sat_math_5"), Value("sat_math_5"), Value("fam_incm"), Value("gre_field_credlevel_5"),
        Value("gre_field_credlevel_5"), Value("gre_field_credlevel_5"), Value("fam_incm"),
        Value("Overall"), Value("adm_proc"), Value("sat_math_5")}},
      {"subgroup_value",
       {Value("3"), Value("-1"), Value("2"), Value("2"), Value("3"), Value("-1"), Value("2"),
        Value("Overall"), Value("5"), Value("5")}},
      {"subgroup_value_label",
       {Value(3), Value(-1), Value(""), tup_known, tup_missing, tup_unknown, Value(""),
        Value("Overall"), Value(5), Value("(-1, 'Law')")}},
      {"level",
       {Value("UG"), Value("UG"), Value("UG"), Value("GR"), Value("GR"), Value("GR"), Value("GR"),
        Value("GR"), Value("UG"), Value("UG")}},
  });
  // Traced labels: sat_math_5 3 becomes "528–622" from the bins, and fam_incm 2 with an empty
  // label becomes the codebook text. Tuple (2, Business, 7) becomes "305–308". (3, Business, 7)
  // has no bin and becomes "-99", while (-1, Business, 7) and the text "(-1, 'Law')" both become
  // "Unknown". The adm_proc label 5 becomes "5".
  Table out = recoder(t, output_recodes(small_bins(), small_codebook()));
  EXPECT_EQ(texts(out, "subgroup_value_label"),
            (std::vector<std::string>{"528–622", "Unknown", "$30,001-$58,000", "305–308", "-99",
                                      "Unknown", "", "Overall", "5", "Unknown"}));
  EXPECT_EQ(texts(out, "race_eth"),
            (std::vector<std::string>{"Asian", "Race and ethnicity unknown", "Overall", "Asian",
                                      "Asian", "Asian", "Asian", "Asian", "Asian", "Asian"}));
  EXPECT_EQ(texts(out, "sex"),
            (std::vector<std::string>{"Not provided", "Male", "Female", "Male", "Male", "Male",
                                      "Male", "Male", "Male", "Male"}));
  // Credlevel codes absent from the codebook still get names. 99 has none and stays as its text,
  // and sex "-103" becomes "Not provided".
  EXPECT_EQ(texts(out, "credlevel"),
            (std::vector<std::string>{"Overall", "Overall", "Overall", "Master's degree",
                                      "Master's degree", "Master's degree", "Graduate certificate",
                                      "99", "Overall", "Overall"}));
  EXPECT_EQ(texts(out, "subgroup_variable")[0], "SAT Math score quintiles");
  EXPECT_EQ(texts(out, "subgroup_variable")[3],
            "GRE score quintiles (by field and certification level)");
  EXPECT_EQ(texts(out, "subgroup_variable")[7], "Overall");
  // Every label ends as text, including cells that started as numbers or tuples.
  for (const Value& v : out.col("subgroup_value_label").cells()) EXPECT_TRUE(v.is_text());
  // The input is not changed.
  EXPECT_TRUE(t.at(3, "subgroup_value_label").is_tuple());
}

TEST(Recoder, MatchingFollowsTheKindOfTheMappingKeys) {
  RecodeSpec spec;
  spec.type = RecodeType::Column;
  spec.column_rules.insert_or_assign("a", ValueMapping{{Value(2), "two"}});
  spec.column_rules.insert_or_assign("b", ValueMapping{{Value("2"), "two"}});
  spec.column_rules.insert_or_assign("c", ValueMapping{{Value::tuple({"2"}), "two"}});
  spec.column_rules.insert_or_assign("d", ValueMapping{{Value(2), "two"}, {Value("x"), "ex"}});
  RecodeMap map;
  map.insert_or_assign("ALL", std::vector<RecodeSpec>{spec});
  Table t = make_table({
      {"a", {Value("2"), Value(2.0), Value("two?"), Value()}},
      {"b", {Value(2), Value("2"), Value(2.5), Value("3")}},
      {"c", {Value::tuple({"2"}), Value("2"), Value(2), Value::tuple({"2", "x"})}},
      {"d", {Value("2"), Value(2), Value("x"), Value(3)}},
  });
  // A number key 2 matches "2" and 2.0. A text key "2" matches 2 and "2". A tuple key matches only
  // tuples. With mixed keys, as in d, the text "2" is not matched. Unmatched cells come back as
  // their text form, such as "2.5" or "('2', 'x')".
  Table out = recoder(t, map);
  EXPECT_EQ(texts(out, "a"), (std::vector<std::string>{"two", "two", "two?", ""}));
  EXPECT_EQ(texts(out, "b"), (std::vector<std::string>{"two", "two", "2.5", "3"}));
  EXPECT_EQ(texts(out, "c"), (std::vector<std::string>{"two", "2", "2", "('2', 'x')"}));
  EXPECT_EQ(texts(out, "d"), (std::vector<std::string>{"2", "two", "ex", "3"}));
}

}  // namespace
}  // namespace vorn
