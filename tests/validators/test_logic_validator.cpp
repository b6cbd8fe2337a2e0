/*
 * Tests run_business_rules, which checks in each dataset what a dependent column may hold given a
 * driver column's value. It also tests the summary and the pass-or-raise decision built on its
 * violations. make_table turns row lists into columns, and with copies a baseline row with some
 * cells replaced. UG_OK breaks no rule, so each case shows the effect of its overrides alone.
 * found reduces violations to driver and dependent pairs for set comparison.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "validators/logic_validator.hpp"

namespace vorn {
namespace {

using Cells = std::vector<std::pair<std::string, Value>>;

// A table of one or more rows; every row lists the same columns in the same order.
Table make_table(const std::vector<Cells>& rows) {
  // Column names and their order come from the first row. So at least one row is needed, and every
  // row must list the same columns in the same order.
  Table t;
  for (size_t c = 0; c < rows.front().size(); ++c) {
    std::vector<Value> cells;
    for (const Cells& row : rows) cells.push_back(row[c].second);
    t.set(rows.front()[c].first, Column::infer(std::move(cells)));
  }
  return t;
}

Cells with(Cells row, const Cells& overrides) {
  // Names absent from the row are ignored rather than added.
  for (const auto& [name, v] : overrides)
    for (auto& cell : row)
      if (cell.first == name) cell.second = v;
  return row;
}

// An enrolled first-time, full-time, aided undergraduate that meets every rule.
const Cells UG_OK = {{"adm_stat", 1},
                     {"adm_proc", 3},
                     {"enr_stat", 1},
                     {"first_full", 1},
                     {"ba_seek", 1},
                     {"pell_elig", 0},
                     {"parent_ed", 1},
                     {"fa_stat", 1},
                     {"remed_crs", 0},
                     {"conted_crs", -1},
                     {"gpa_yr1", 3.2},
                     {"tuit_fees", 20000},
                     {"needaid_award", 1000},
                     {"needaid_recd", 900},
                     {"notneedaid_award", 0},
                     {"notneedaid_recd", 0},
                     {"lclstatfedaid_award", -1},
                     {"lclstatfedaid_recd", -1},
                     {"comp_100", 1},
                     {"comp_150", 1}};

using Found = std::set<std::pair<std::string, std::string>>;

// A set drops order and duplicate pairs, so only which pairs broke is compared.
Found found(const std::vector<Violation>& vs) {
  Found out;
  for (const Violation& v : vs) out.insert({v.driver_column, v.dependent_column});
  return out;
}

// Each case changes UG_OK and expects exactly these broken pairs. Unknown (-1) and not applicable
// (-3) differ: gpa_yr1 -1 passes but -3 fails, and received -3 skips the comparison, while any
// amount received against an award of -1 fails. A blank adm_stat triggers no adm_stat rule, but a
// blank needaid_award breaks both the aided-award rule and the received comparison.
TEST(LogicRules, EachRuleKindFiresOnlyWhereItShould) {
  struct Case {
    const char* what;
    Cells overrides;
    Found want;
  } cases[] = {
      {"all consistent", {}, {}},
      {"not admitted with process and enrolment",
       {{"adm_stat", 0}},
       {{"adm_stat", "adm_proc"}, {"adm_stat", "enr_stat"}}},
      {"not enrolled but first-time full-time", {{"enr_stat", 0}}, {{"enr_stat", "first_full"}}},
      {"tuition unknown for first-time full-time",
       {{"tuit_fees", -1}},
       {{"first_full", "tuit_fees"}}},
      {"first-year GPA unknown passes", {{"gpa_yr1", -1}}, {}},
      {"first-year GPA not applicable fails", {{"gpa_yr1", -3}}, {{"first_full", "gpa_yr1"}}},
      {"aided with a not-applicable award",
       {{"needaid_award", -3}},
       {{"fa_stat", "needaid_award"}}},
      {"unaided with an unknown award",
       {{"fa_stat", 0},
        {"needaid_award", -1},
        {"needaid_recd", 0},
        {"lclstatfedaid_award", 0},
        {"lclstatfedaid_recd", 0}},
       {{"fa_stat", "needaid_award"}, {"needaid_award", "needaid_recd"}}},
      {"received above awarded",
       {{"needaid_award", 500}, {"needaid_recd", 600}},
       {{"needaid_award", "needaid_recd"}}},
      {"received not applicable skips the comparison",
       {{"fa_stat", -1}, {"needaid_award", 500}, {"needaid_recd", -3}},
       {}},
      {"received against an unknown award",
       {{"needaid_award", -1}, {"needaid_recd", 100}},
       {{"needaid_award", "needaid_recd"}}},
      {"fractional amounts compare as numbers",
       {{"needaid_award", 500.25}, {"needaid_recd", 500.5}},
       {{"needaid_award", "needaid_recd"}}},
      {"completed in normal time but not in 150%", {{"comp_150", 0}}, {{"comp_100", "comp_150"}}},
      {"a missing driver cell is selected only by any",
       {{"adm_stat", Value()}, {"needaid_award", Value()}},
       {{"needaid_award", "needaid_recd"}, {"fa_stat", "needaid_award"}}},
      {"a missing dependent cell fails", {{"pell_elig", Value()}}, {{"first_full", "pell_elig"}}},
  };
  // Each case is a single-row UGAdm table.
  for (const Case& c : cases) {
    TableMap data;
    data["UGAdm"] = make_table({with(UG_OK, c.overrides)});
    EXPECT_EQ(found(run_business_rules(data)), c.want) << c.what;
  }
}

TEST(LogicRules, RecordsCarryRowsDriverValueAndMessage) {
  // A not-admitted row made consistent. Its adm_stat 0.0 is a real that must still match the code
  // 0.
  Cells not_admitted = with(UG_OK, {{"adm_stat", 0.0},
                                    {"adm_proc", -3},
                                    {"enr_stat", -3},
                                    {"first_full", -3},
                                    {"comp_100", -3},
                                    {"comp_150", -3}});
  TableMap data;
  // Row 0 passes, row 1 has adm_proc 2, row 2 passes, and row 3 has adm_proc 1 and enr_stat 1. So
  // adm_stat 0 breaks adm_proc in rows 1 and 3, and enr_stat in row 3.
  data["UGAdm"] = make_table({UG_OK, with(not_admitted, {{"adm_proc", 2}}), not_admitted,
                              with(not_admitted, {{"adm_proc", 1}, {"enr_stat", 1}})});
  // Drivers held as reals (a column with a blank elsewhere) still match integer codes.
  Column& adm = data["UGAdm"].col("adm_stat");
  std::vector<Value> reals = adm.cells();
  for (Value& v : reals) v = Value::real(v.number());
  // Rebuilding the column as Real turns every driver cell into a real before the rules run.
  adm = Column(std::move(reals), Dtype::Real);
  auto vs = run_business_rules(data);
  // Row 3 also breaks the enrolled rule (first_full -3 with enr_stat 1).
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_EQ(vs[2].driver_column, "enr_stat");
  EXPECT_EQ(vs[2].row_indices, (std::vector<size_t>{3}));
  EXPECT_EQ(vs[0].dataset, "UGAdm");
  EXPECT_EQ(vs[0].driver_column, "adm_stat");
  // The driver value compares equal to the integer 0, though the cell held a real.
  EXPECT_EQ(vs[0].driver_value, Value(0));
  EXPECT_EQ(vs[0].dependent_column, "adm_proc");
  EXPECT_EQ(vs[0].row_indices, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(vs[0].num_violations, 2u);
  EXPECT_EQ(vs[1].dependent_column, "enr_stat");
  EXPECT_EQ(vs[1].row_indices, (std::vector<size_t>{3}));
  // Both adm_stat rules share one message.
  EXPECT_EQ(vs[0].message, vs[1].message);
  EXPECT_EQ(vs[0].message.rfind("Template_UGAdm: Dependent column must be -3", 0), 0u);
}

TEST(LogicRules, MissingColumnsAndRulelessDatasetsAreSkipped) {
  TableMap data;
  // A later year's sheet: no comp_150, no aid columns, no fa_stat.
  data["UGAdm"] = make_table({{{"adm_stat", 1}, {"comp_100", 1}, {"needaid_recd", 5}}});
  data["UGComp"] = make_table({{{"stu_id", 1}, {"comp_gpa", 9}}});
  EXPECT_TRUE(run_business_rules(data).empty());
}

// A graduate admitted but not enrolled, with a full-time status: breaks the one rule for
// enr_stat 0, which has no message of its own.
const Cells GR_NOT_ENROLLED_FULL_TIME = {
    {"adm_stat", 1},          {"enr_stat", 0},     {"full_time", 1},
    {"fa_stat", 0},           {"gpa_yr1", 3.5},    {"tuit_fees", 100},
    {"instaid_award", 0},     {"instaid_recd", 0}, {"lclstatfedaid_award", 0},
    {"lclstatfedaid_recd", 0}};

TEST(LogicRules, GraduateRuleWithoutMessageNamesDriverAndValue) {
  TableMap data;
  // A rule without a message of its own is named from its driver and value. That name appears both
  // in the violation and in the summary's Rule column.
  data["GRAdm"] = make_table({GR_NOT_ENROLLED_FULL_TIME});
  auto res = run_business_rules(data, true);
  ASSERT_EQ(res.violations.size(), 1u);
  EXPECT_EQ(res.violations[0].message, "Rule for enr_stat=0");
  EXPECT_EQ(res.summary.at(0, "Rule"), Value("Rule for enr_stat=0"));
}

// Splitting the work across 2 or 8 threads must give the same three violations, in the same order,
// as one thread does. GRAdm's enr_stat breach comes first.
TEST(LogicRules, SeveralThreadsFindTheSameViolationsInDatasetOrder) {
  TableMap data;
  data["GRAdm"] = make_table({GR_NOT_ENROLLED_FULL_TIME});
  data["UGAdm"] = make_table({UG_OK, with(UG_OK, {{"comp_150", 0}}),
                              with(UG_OK, {{"needaid_award", -1}, {"needaid_recd", 100}})});
  const std::vector<Violation> one = run_business_rules(data, logic_rules(), 1);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0].dataset, "GRAdm");
  for (size_t threads : {2u, 8u}) {
    const std::vector<Violation> many = run_business_rules(data, logic_rules(), threads);
    ASSERT_EQ(many.size(), one.size()) << threads;
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(many[i].dataset, one[i].dataset);
      EXPECT_EQ(many[i].driver_column, one[i].driver_column);
      EXPECT_EQ(many[i].dependent_column, one[i].dependent_column);
      EXPECT_EQ(many[i].row_indices, one[i].row_indices);
    }
  }
}

// Builds a violation with only the fields the summary reads.
Violation record(const char* driver, const char* dep, const char* msg, size_t n) {
  Violation v;
  v.driver_column = driver;
  v.dependent_column = dep;
  v.message = msg;
  v.num_violations = n;
  return v;
}

TEST(LogicRules, SummaryMergesEqualRowsAndOrdersByCountThenText) {
  Table s =
      detail::summarize_violations({record("fa_stat", "x", "m", 1), record("adm_stat", "b", "m", 2),
                                    record("adm_stat", "a", "m", 1), record("fa_stat", "x", "m", 4),
                                    record("adm_stat", "a", "l", 2)});
  ASSERT_EQ(s.names(), (std::vector<std::string>{"Driver", "Dependent", "Rule", "Violations"}));
  EXPECT_EQ(s.col("Violations").dtype(), Dtype::Int);
  std::vector<std::string> got;
  for (size_t r = 0; r < s.num_rows(); ++r)
    got.push_back(s.at(r, "Driver").to_text() + "/" + s.at(r, "Dependent").to_text() + "/" +
                  s.at(r, "Rule").to_text() + "=" + s.at(r, "Violations").to_text());
  EXPECT_EQ(got, (std::vector<std::string>{"fa_stat/x/m=5", "adm_stat/a/l=2", "adm_stat/b/m=2",
                                           "adm_stat/a/m=1"}));

  // An empty list still yields the four named columns, with no rows.
  Table empty = detail::summarize_violations({});
  EXPECT_EQ(empty.num_rows(), 0u);
  EXPECT_EQ(empty.num_cols(), 4u);
}

// The layout business.json uses, enough to compare a summary with a known file.
std::string records_text(const Table& t) {
  // Text values are quoted, and other values are printed by to_text. Records are indented four
  // spaces and fields eight, with no space after the colon.
  std::string out = "[\n";
  for (size_t r = 0; r < t.num_rows(); ++r) {
    out += "    {\n";
    for (size_t c = 0; c < t.num_cols(); ++c) {
      const Value& v = t.col(c)[r];
      out += "        \"" + t.name(c) + "\":";
      out += v.is_text() ? "\"" + v.as_text() + "\"" : v.to_text();
      // A comma follows every field and record except the last.
      out += c + 1 < t.num_cols() ? ",\n" : "\n";
    }
    out += r + 1 < t.num_rows() ? "    },\n" : "    }\n";
  }
  return out + "]";
}

TEST(LogicRules, SummaryMatchesAKnownReport) {
  Cells not_admitted = with(UG_OK, {{"adm_stat", 0},
                                    {"adm_proc", 2},
                                    {"enr_stat", -3},
                                    {"first_full", -3},
                                    {"comp_100", -3},
                                    {"comp_150", -3}});
  TableMap data;
  // One not-admitted row has adm_proc 2, and one admitted row receives 600 of the 500 awarded.
  // That makes two rules with one violation each, listed by text because their counts tie.
  data["UGAdm"] =
      make_table({not_admitted, with(UG_OK, {{"needaid_award", 500}, {"needaid_recd", 600}})});
  auto res = run_business_rules(data, true);
  EXPECT_EQ(records_text(res.summary), R"([
    {
        "Driver":"adm_stat",
        "Dependent":"adm_proc",
        "Rule":"Template_UGAdm: Dependent column must be -3 ('Not Applicable') for students who were not admitted (i.e., where adm_stat=0).",
        "Violations":1
    },
    {
        "Driver":"needaid_award",
        "Dependent":"needaid_recd",
        "Rule":"Template_UGAdm: Received aid cannot exceed awarded aid.",
        "Violations":1
    }
])");
}

TEST(LogicRules, DecisionPassesOrRaises) {
  // An empty violation list passes, with a question to continue. Any violation throws LogicError
  // with the fixed message.
  auto [ok, msg] = review_business_rules({});
  EXPECT_TRUE(ok);
  EXPECT_EQ(msg, "Passed preliminary checks of internal consistency. Continue?");
  try {
    review_business_rules({record("a", "b", "c", 1)});
    FAIL() << "no LogicError";
  } catch (const LogicError& e) {
    EXPECT_STREQ(e.what(),
                 "Some rows in your dataset do not appear to be internally consistent.Please "
                 "review the error report, correct the errors, then re-upload.");
  }
}

}  // namespace
}  // namespace vorn
