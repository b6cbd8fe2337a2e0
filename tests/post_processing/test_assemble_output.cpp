/*
 * Runs `assemble_output` over small hand-built aggregate and quantile tables for one undergraduate
 * and one graduate admissions dataset, and checks the result end to end. Three things are checked:
 * the order of the log lines written to stderr, the merged rows with their labels and identifiers,
 * and the CSV text produced after `restructure_for_output`. The `agg` and `quant` helpers fill the
 * fixed dimensions with "Overall", so each test row only gives the cells that vary.
 */
#include <gtest/gtest.h>

#include "io/csv_writer.hpp"
#include "post_processing/assemble_output.hpp"
#include "post_processing/finishing_touches.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::M;
using testing::make_table;
using testing::texts;

// The "Overall" cell used for every dimension a row does not split on.
const Value O("Overall");

// An aggregate table: rows of (race_eth, field, subgroup_variable, subgroup_value, label,
// metrics...), sex and credlevel "Overall".
Table agg(const std::string& ds, const std::vector<std::string>& metrics,
          const std::vector<std::vector<Value>>& rows) {
  // The eight fixed columns come first, so metric m lands at column 8 + m. Each row must therefore
  // hold 5 + metrics.size() cells: five keys, then one cell per metric in the same order.
  std::vector<std::pair<std::string, std::vector<Value>>> cols = {{"dataset", {}},
                                                                  {"race_eth", {}},
                                                                  {"sex", {}},
                                                                  {"field", {}},
                                                                  {"credlevel", {}},
                                                                  {"subgroup_variable", {}},
                                                                  {"subgroup_value", {}},
                                                                  {"subgroup_value_label", {}}};
  for (const auto& m : metrics) cols.emplace_back(m, std::vector<Value>());
  for (const auto& r : rows) {
    cols[0].second.emplace_back(ds);
    cols[1].second.push_back(r[0]);
    cols[2].second.push_back(O);
    cols[3].second.push_back(r[1]);
    cols[4].second.push_back(O);
    cols[5].second.push_back(r[2]);
    cols[6].second.push_back(r[3]);
    cols[7].second.push_back(r[4]);
    for (size_t m = 0; m < metrics.size(); ++m) cols[8 + m].second.push_back(r[5 + m]);
  }
  return make_table(cols);
}

// A quantile table: rows of (field, subgroup_value, applied_low, applied_high).
Table quant(const std::string& ds, const std::string& var,
            const std::vector<std::vector<Value>>& rows) {
  // The adm_stat cut points are left missing and every label is "QT". Only field, subgroup value
  // and the applied cut points vary, taken from r[0] to r[3].
  std::vector<std::pair<std::string, std::vector<Value>>> cols = {
      {"credlevel", {}},         {"field", {}},
      {"race_eth", {}},          {"sex", {}},
      {"subgroup_value", {}},    {"applied_low", {}},
      {"applied_high", {}},      {"adm_stat_low", {}},
      {"adm_stat_high", {}},     {"dataset", {}},
      {"subgroup_variable", {}}, {"subgroup_value_label", {}}};
  for (const auto& r : rows) {
    cols[0].second.push_back(O);
    cols[1].second.push_back(r[0]);
    cols[2].second.push_back(O);
    cols[3].second.push_back(O);
    cols[4].second.push_back(r[1]);
    cols[5].second.push_back(r[2]);
    cols[6].second.push_back(r[3]);
    cols[7].second.push_back(M);
    cols[8].second.push_back(M);
    cols[9].second.emplace_back(ds);
    cols[10].second.emplace_back(var);
    cols[11].second.emplace_back("QT");
  }
  return make_table(cols);
}

TEST(AssembleOutput, FromAggregateTablesToTheFileRows) {
  TableMap aggs;
  // The UGAdm row for fam_incm holds a missing count (M), so the output has to show how a missing
  // count is written.
  aggs.insert_or_assign("UGAdm",
                        agg("UGAdm", {"applied_count"},
                            {{O, O, O, O, O, Value(10.0)},
                             {Value("1"), O, O, O, O, Value(4.0)},
                             {O, O, Value("fam_incm"), Value("2"), Value(2), M},
                             {O, O, Value("sat_math_5"), Value("3"), Value(3), Value(2.0)}}));
  // enr_UGAdm has its own Overall row. The expected output has five UG rows from six UG aggregate
  // rows, so rows with the same keys across datasets of one level become one row.
  aggs.insert_or_assign("enr_UGAdm",
                        agg("enr_UGAdm", {"enr_stat_count", "gpa_yr1_mean"},
                            {{O, O, O, O, O, Value(5.0), Value(3.456)},
                             {O, O, Value("pell_elig"), Value("1"), Value(1), Value(2.0), M}}));
  aggs.insert_or_assign("GRAdm", agg("GRAdm", {"applied_count"},
                                     {{O, O, O, O, O, Value(7.0)},
                                      {O, Value("STEM"), Value("gre_field_5"), Value("3"),
                                       Value::tuple({"3", "STEM"}), Value(1.0)}}));
  TableMap quants;
  quants.insert_or_assign(
      "UGAdm", quant("UGAdm", "sat_math_5", {{O, Value(3), Value(528.0), Value(622.4)}}));
  // The -99 field row is the kind of row with no aggregate counterpart; the log is expected to
  // report one row found only in the quantile tables.
  quants.insert_or_assign("GRAdm", quant("GRAdm", "gre_score_5",
                                         {{Value("STEM"), Value(3), Value(300.5), Value(310.0)},
                                          {Value(-99), Value(3), Value(290.0), Value(295.0)}}));
  BinMap bins;
  // Bin labels replace the subgroup value labels, so "528–622" and "300–310" appear as
  // subgroup_value_label.
  bins["UGAdm"]["DEFAULT"]["sat_math_5"] = {{Value("3"), "528–622"}};
  bins["GRAdm"]["DEFAULT"]["gre_field_5"] = {{Value::tuple({"3", "STEM"}), "300–310"}};
  Codebook cb;
  cb["UGAdm"]["race_eth"].labels = {{Value(1), "American Indian or Alaska Native"}};
  cb["UGAdm"]["fam_incm"].labels = {{Value(2), "$30,001-$58,000"}};
  cb["UGAdm"]["pell_elig"].labels = {{Value(1), "Eligible for Pell Grant program"}};
  // The undergraduate tasks group by race and sex only, while the graduate tasks also group by
  // credlevel and field.
  const std::vector<std::string> RS = {"race_eth", "sex"};
  const std::vector<std::string> GR4 = {"race_eth", "sex", "credlevel", "field"};
  const std::vector<CountTaskOutline> count_tasks = {
      {"UGAdm", "applied_count", RS, {"fam_incm", "sat_math_5"}},
      {"enr_UGAdm", "enr_stat_count", RS, {"pell_elig"}},
      {"enr_UGAdm", "gpa_yr1_mean", RS, {}},
      {"GRAdm", "applied_count", GR4, {"gre_score_5", "gre_field_5"}},
  };
  const std::vector<QuantileTaskOutline> quantile_tasks = {
      {"UGAdm", "sat_math_5", RS, {"applied", "adm_stat"}, {}},
      {"GRAdm", "gre_score_5", GR4, {"applied", "adm_stat"}, {}},
  };
  const std::vector<std::string> tabs = {"UGAdm", "enr_UGAdm", "GRAdm"};
  const std::string unitid = "100654", year = "2019-20";

  const ElidedMap none;
  ::testing::internal::CaptureStderr();
  // stderr is captured so the test can check that quantile merging is logged before the quant-only
  // row count, and that the count is logged before the final recodes.
  Table first_look = assemble_output(
      {aggs, none, quants, bins, cb, tabs, count_tasks, quantile_tasks, unitid, year});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("INFO:vorn_scripts.main:Merging aggregation outputs..."), std::string::npos);
  EXPECT_NE(err.find("1 rows present only in quant file during merge."), std::string::npos);
  EXPECT_LT(err.find("Merging quantile outputs..."), err.find("rows present only"));
  EXPECT_LT(err.find("rows present only"), err.find("Applying final recodes"));

  // Seven rows are expected from eight aggregate rows, with the GR rows first.
  EXPECT_EQ(texts(first_look, "level"),
            (std::vector<std::string>{"GR", "GR", "UG", "UG", "UG", "UG", "UG"}));
  EXPECT_EQ(texts(first_look, "subgroup_value_label"),
            (std::vector<std::string>{"Overall", "300–310", "Overall", "Overall", "$30,001-$58,000",
                                      "Eligible for Pell Grant program", "528–622"}));
  EXPECT_EQ(texts(first_look, "race_eth")[2], "American Indian or Alaska Native");
  EXPECT_EQ(texts(first_look, "subgroup_variable")[1], "GRE score quintiles (by field)");
  EXPECT_EQ(texts(first_look, "UNITID"), std::vector<std::string>(7, "100654"));
  EXPECT_EQ(texts(first_look, "academic_year"), std::vector<std::string>(7, "2019-20"));

  // Nine lines are expected: two lines before the seven data rows.
  const std::string csv = csv_text(restructure_for_output(first_look));
  std::vector<std::string> lines;
  for (size_t b = 0, e; (e = csv.find('\n', b)) != std::string::npos; b = e + 1)
    lines.push_back(csv.substr(b, e - b));
  ASSERT_EQ(lines.size(), 9u);
  // Columns 1-13 and 18 (gpa_yr1_mean), then 56-61 (the cut points).
  auto cells = [](const std::string& line) {
    // Splits a line on commas outside double quotes. The quote characters stay in the cell text,
    // which the last check relies on.
    std::vector<std::string> out(1);
    bool q = false;
    for (char c : line) {
      if (c == '"') q = !q;
      if (c == ',' && !q)
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  };
  auto pick = [&](size_t row) {
    auto c = cells(lines[row]);
    std::string s;
    // The indices count from zero.
    for (size_t i : {2, 10, 11, 12, 17, 55, 56, 57, 58, 59, 60}) s += c.at(i) + ";";
    return s;
  };
  // In these rows, gpa_yr1_mean 3.456 is written as 3.46, and the cut points 300.5 and 622.4 are
  // written as 301.0 and 622.0. The missing adm_stat cut points are written as -99.0.
  EXPECT_EQ(pick(2), "GR;7;-9;-7;-7.0;-7.0;-7.0;-7.0;-7.0;-9;-9;");
  EXPECT_EQ(pick(3), "GR;1;-9;-7;-7.0;301.0;310.0;-99.0;-99.0;-9;-9;");
  EXPECT_EQ(pick(4), "UG;4;-9;0;-99.0;-7.0;-7.0;-7.0;-7.0;-9;-9;");
  EXPECT_EQ(pick(5), "UG;10;-9;5;3.46;-7.0;-7.0;-7.0;-7.0;-9;-9;");
  EXPECT_EQ(pick(6), "UG;0;-9;-7;-7.0;-7.0;-7.0;-7.0;-7.0;-9;-9;");
  EXPECT_EQ(pick(7), "UG;-7;-9;2;-7.0;-7.0;-7.0;-7.0;-7.0;-9;-9;");
  EXPECT_EQ(pick(8), "UG;2;-9;-7;-7.0;528.0;622.0;-99.0;-99.0;-9;-9;");
  // The fam_incm label holds a comma, so it is written inside quotes and the splitter keeps it as
  // one cell.
  EXPECT_EQ(cells(lines[6]).at(7), "\"$30,001-$58,000\"");
}

}  // namespace
}  // namespace vorn
