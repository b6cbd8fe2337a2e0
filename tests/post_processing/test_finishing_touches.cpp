/*
 * Checks the finishing steps of output. apply_presentation_rules rounds each ruled column and
 * picks integer or real form, and must give the same table when run twice or on any number of
 * threads. range_dash puts a spaced en dash between two numbers. restructure_for_output lays a
 * table over the fixed output columns beneath a row of labels and fills absent columns with -9.
 * Writing the CSV from output_columns in place must give the same text as writing it from the
 * restructured table.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "io/csv_writer.hpp"
#include "post_processing/finishing_touches.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::M;
using testing::make_table;
using testing::texts;

// Under this subgroup, applied_low rounds to one decimal (3.25 gives 3.3), while the LSAT row
// rounds it to a whole number (149.5 gives 150.0), so a column's precision can depend on another
// column of the same row.
const char* GPA_Q = "Unweighted secondary school GPA quintiles";

TEST(PresentationRules, RoundsPerColumnAndDecidesIntegerOrRealForm) {
  Table t = make_table({
      {"subgroup_variable", {Value(GPA_Q), Value("LSAT score quintiles"), Value("Overall")}},
      {"applied_count", {Value(12.0), Value(3.0), Value(0.0)}},
      {"adm_stat_count", {Value(12.0), M, Value(-7.0)}},
      {"gpa_yr1_mean", {Value(3.456), Value(-99), Value(2.0)}},
      {"totalaid_award_mean", {Value(1234.5), Value(0.5), Value(-0.5)}},
      {"applied_low", {Value(3.25), Value(149.5), Value(-7.0)}},
      {"applied_high", {Value(3.95), Value(172.0), Value(-99.0)}},
      {"simp_enr_stat_count", {Value(1.5), M, Value(2.0)}},
  });
  Table out = apply_presentation_rules(t);
  // applied_count, all whole numbers with no gap, comes out Int; adm_stat_count, which has a
  // blank, stays Real and is later written as 12.0 and -7.0.
  EXPECT_EQ(out.col("applied_count").dtype(), Dtype::Int);
  EXPECT_EQ(out.col("adm_stat_count").dtype(), Dtype::Real);
  EXPECT_EQ(out.col("gpa_yr1_mean").dtype(), Dtype::Real);
  EXPECT_EQ(out.col("applied_low").dtype(), Dtype::Real);
  // Columns without a rule are left alone.
  EXPECT_EQ(texts(out, "simp_enr_stat_count"), texts(t, "simp_enr_stat_count"));

  // Row 0 of the restructured table holds the column labels, so rows 1 to 3 are t's three data
  // rows; comp_150_count, absent from t, is filled with -9.
  Table file = restructure_for_output(out);
  std::string csv = csv_text(file.take_rows({1, 2, 3}));
  std::istringstream lines(csv);
  std::string header, r0, r1, r2;
  std::getline(lines, header);
  std::getline(lines, r0);
  std::getline(lines, r1);
  std::getline(lines, r2);
  // A plain split on commas with no quote handling, which is enough only because no field in these
  // three rows holds a comma; the index comes from file's column order.
  auto field = [&](const std::string& line, const std::string& col) {
    size_t idx = static_cast<size_t>(file.index_of(col));
    std::vector<std::string> parts;
    std::string cur;
    for (char c : line) {
      if (c == ',') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    parts.push_back(cur);
    return parts.at(idx);
  };
  EXPECT_EQ(field(r0, "applied_count"), "12");
  EXPECT_EQ(field(r0, "adm_stat_count"), "12.0");
  EXPECT_EQ(field(r1, "adm_stat_count"), "");
  EXPECT_EQ(field(r2, "adm_stat_count"), "-7.0");
  // gpa_yr1_mean keeps two decimals (3.456 gives 3.46), and the code -99 keeps its real form.
  EXPECT_EQ(field(r0, "gpa_yr1_mean"), "3.46");
  EXPECT_EQ(field(r1, "gpa_yr1_mean"), "-99.0");
  // Award means go to whole numbers with halves away from zero: 1234.5 gives 1235, 0.5 gives 1 and
  // -0.5 gives -1.
  EXPECT_EQ(field(r0, "totalaid_award_mean"), "1235");
  EXPECT_EQ(field(r1, "totalaid_award_mean"), "1");
  EXPECT_EQ(field(r2, "totalaid_award_mean"), "-1");
  EXPECT_EQ(field(r0, "applied_low"), "3.3");
  EXPECT_EQ(field(r0, "applied_high"), "4.0");
  EXPECT_EQ(field(r1, "applied_low"), "150.0");
  EXPECT_EQ(field(r2, "applied_high"), "-99.0");
  EXPECT_EQ(field(r0, "comp_150_count"), "-9");
}

// Labels settle after one pass as well: 1-2 gains its spaced dash, 2.0–2.35 already had one, and
// $0-$30,000 is left as it is.
TEST(PresentationRules, ApplyingTwiceGivesTheSameTable) {
  Table t = make_table({
      {"subgroup_variable", {Value(GPA_Q), Value("Overall"), Value("Overall")}},
      {"subgroup_value_label", {Value("2.0–2.35"), Value("1-2"), Value("$0-$30,000")}},
      {"applied_count", {Value(1.0), M, Value(2.0)}},
      {"gpa_yr1_mean", {Value(2.345), Value(3.0), Value(-7.0)}},
      {"enr_stat_low", {Value(2.25), Value(100.5), M}},
  });
  Table once = apply_presentation_rules(t);
  Table twice = apply_presentation_rules(once);
  for (const auto& name : once.names()) {
    EXPECT_EQ(once.col(name).dtype(), twice.col(name).dtype()) << name;
    EXPECT_EQ(csv_text(once.select({name})), csv_text(twice.select({name}))) << name;
  }
  EXPECT_EQ(texts(once, "subgroup_value_label"),
            (std::vector<std::string>{"2.0–2.35", "1 – 2", "$0-$30,000"}));
}

TEST(PresentationRules, SeveralThreadsGiveTheOneThreadTable) {
  // With the default rules, and with a rule rounding the column another rule's rounding depends
  // on (those go one after the other, in rule order).
  Table t = make_table({
      {"subgroup_variable", {Value(GPA_Q), Value("Overall"), Value(GPA_Q)}},
      {"subgroup_value_label", {Value("2.0-2.35"), Value("1-2"), M}},
      {"applied_count", {Value(1.0), M, Value(2.0)}},
      {"gpa_yr1_mean", {Value(2.345), Value(3.0), Value(-7.0)}},
      {"enr_stat_low", {Value(2.25), Value(100.5), M}},
      {"level", {Value(1.26), Value(2.0), Value(1.5)}},
  });
  // The default rules, plus level rounded to whole numbers and enr_stat_low kept to two decimals
  // except where level equals 1.0, where it gets none, so enr_stat_low has to be rounded after
  // level.
  PresentationRules dependent = PRESENTATION_RULES;
  PresentationRule level;
  level.precision = Precision{0, {}};
  dependent.insert_or_assign("level", level);
  PresentationRule reads_level;
  reads_level.precision = Precision{2, {{"level", {{Value(1.0), 0}}}}};
  dependent.insert_or_assign("enr_stat_low", reads_level);
  const PresentationRules& reading = dependent;
  // One thread and four threads must agree for both rule sets. Traced with the dependent set:
  // level 1.26 becomes 1.0, so row 0's 2.25 gets no decimals and prints 2.0, while row 1 (level
  // 2.0) keeps 100.5.
  for (const PresentationRules* rules : {&PRESENTATION_RULES, &reading}) {
    const Table one = apply_presentation_rules(t, *rules, 1);
    const Table many = apply_presentation_rules(t, *rules, 4);
    ASSERT_EQ(many.names(), one.names());
    for (const auto& name : one.names()) {
      EXPECT_EQ(many.col(name).dtype(), one.col(name).dtype()) << name;
      EXPECT_EQ(csv_text(many.select({name})), csv_text(one.select({name}))) << name;
    }
  }
  // The rounding read the rounded level: 1.26 became 1.0 first, so its row has no decimals.
  EXPECT_EQ(texts(apply_presentation_rules(t, dependent, 4), "enr_stat_low"),
            (std::vector<std::string>{"2.0", "100.5", ""}));
}

// A hyphen between two numbers, spaced or not, becomes one spaced en dash. In 1-2-3 only the first
// pair changes, and a leading minus, letters, dollar amounts and an existing en dash stay as they
// are.
TEST(PresentationRules, RangeDash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1-2", "1 – 2"},
      {"10 - 20", "10 – 20"},
      {"1  -   2 and 3-4", "1 – 2 and 3 – 4"},
      {"1-2-3", "1 – 2-3"},
      {"300–410", "300–410"},
      {"$0-$30,000", "$0-$30,000"},
      {"$94,001 - $153,000", "$94,001 - $153,000"},
      {"-1", "-1"},
      {"a-b", "a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(range_dash(c.in), c.out) << c.in;
}

TEST(RestructureForOutput, AllColumnsInOrderWithLabelsAndMinusNine) {
  Table t = make_table({
      {"dataset", {Value("UGAdm")}},
      {"applied_count", {Value(4)}},
      {"UNITID", {Value("100654")}},
      {"level", {Value("UG")}},
  });
  // There are 65 fixed columns, with labels in row 0 and data in row 1; dataset is dropped, and
  // absent columns such as field come out as integer -9.
  Table out = restructure_for_output(t);
  ASSERT_EQ(out.num_cols(), 65u);
  ASSERT_EQ(out.num_rows(), 2u);
  EXPECT_EQ(out.name(0), "UNITID");
  EXPECT_EQ(out.name(64), "unk_remed_crs_count");
  EXPECT_FALSE(out.has("dataset"));
  EXPECT_EQ(out.at(0, "UNITID"), Value("UNITID"));
  EXPECT_EQ(out.at(0, "lclstatfedaid_award_sum"),
            Value("Local, State, Federal grant/scholarship aid awarded - Amount"));
  EXPECT_EQ(out.at(1, "UNITID"), Value("100654"));
  EXPECT_EQ(out.at(1, "applied_count"), Value(4));
  EXPECT_TRUE(out.at(1, "field").is_int());
  EXPECT_EQ(out.at(1, "field"), Value(-9));
  EXPECT_EQ(out.at(1, "comp_150_count"), Value(-9));
}

// The file written from the final table in place is the file of the restructured table, for a
// table with columns outside the rules, rule columns missing, quoted labels, several rows, and
// none.
TEST(RestructureForOutput, FileFromColumnsInPlaceMatchesTheRestructuredTable) {
  // Covers data rows, a single column with no rows, and an empty Table.
  const Table tables[] = {
      make_table({
          {"dataset", {Value("UGAdm"), Value("GRAdm"), Value("UGAdm")}},
          {"applied_count", {Value(4), M, Value(-7)}},
          {"UNITID", {Value("100654"), Value("100654"), Value("100654")}},
          {"subgroup_value_label", {Value("$0-$30,000"), Value("say \"x\""), Value(2.5)}},
          {"gpa_yr1_mean", {Value(3.25), Value(-99.0), M}},
      }),
      make_table({{"level", {}}}),
      Table(),
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.num_cols());
    EXPECT_EQ(aggregation_csv_text(output_columns(t), t.num_rows()),
              aggregation_csv_text(restructure_for_output(t)));
  }
}

}  // namespace
}  // namespace vorn
