/*
 * Builds the undergraduate admissions summary tab as a set of pivot table specifications keyed by
 * table letter. The entry point fills a TabSpec with a title, a description and one TableSpec per
 * table. Four local helpers each wrap pivot_table for one table shape: counts by subgroup bins,
 * one measure by category and sex, several measures by sex, and one measure by sex. Every table is
 * indexed on race_eth, takes its index spec from spex under "race_eth", and orders a header level
 * with sex_columns().
 */
#include "constants/review_report/review_tabs.hpp"
#include "constants/review_report/tab_building_blocks.hpp"

namespace vorn {

using namespace review_spec;

namespace {

// Level passed to each filters() call in this file.
constexpr const char* LEVEL = "UG";
// Message given to quintile_rule for the tables that set enforce_min, which are D.1 to D.7.
constexpr const char* QUINTILE_MSG =
    "There were not enough unique quintile bins to create this table.";
// Description shared by the count tables. Table A uses it as is, and the subgroup tables append "
// and " plus a subgroup title, e.g. "...by Race-Sex Pair and SAT Math Score".
constexpr const char* COUNTS_BY =
    "Counts of Applicants, Admitted Students, and First-time, "
    "Full-time Enrolled Students, by Race-Sex Pair";

// Order of the measure level in the count tables. It repeats the headers given in _count_cols, in
// the order of _count_values, so these three lists must change together. The list is built once on
// first call and returned by reference.
const Labels& _ug_counts() {
  static const Labels UG_COUNTS = labels({"Applicants", "Admitted", "Enrollees (FT/FT)"});
  return UG_COUNTS;
}

// Source column to header for the count tables: race_eth and sex shape the rows and the sex level,
// and the three *_count columns are the values.
Cols _count_cols() {
  return {{"race_eth", "Race/ethnicity"},
          {"sex", "Sex"},
          {"applied_count", "Applicants"},
          {"adm_stat_count", "Admitted"},
          {"enr_stat_count", "Enrollees (FT/FT)"}};
}

// Value columns, in the same order as the headers in _ug_counts.
std::vector<std::string> _count_values() {
  return {"applied_count", "adm_stat_count", "enr_stat_count"};
}

// Counts by race, sex and the categories or quintile ranges of one subgroup.
TableSpec _counts_by_bins(const std::string& description, const std::string& variable,
                          bool quintile_rule_applies, const IndexSpex& spex) {
  // Adds the subgroup fields. subgroup_value gets DROP_MARKER as its header, while
  // subgroup_value_label keeps its own name because it forms the third column level, ordered by
  // bin_pair(2).
  Cols cols = _count_cols();
  cols.emplace_back("subgroup_value", DROP_MARKER);
  cols.emplace_back("subgroup_value_label", "subgroup_value_label");
  // Rows come from race_sex_rows(variable), so each call covers one subgroup. The column levels
  // are measure, sex, then subgroup label.
  TableSpec t =
      pivot_table(description, filters(LEVEL, race_sex_rows(variable)), cols, "race_eth",
                  {"sex", "subgroup_value_label"}, PivotValues::Sequence, _count_values(),
                  {level_order(0, _ug_counts()), level_order(1, sex_columns()), bin_pair(2)},
                  spex.at("race_eth"));
  // Only the binned GPA and test-score tables pass true; table B uses fixed income bands and has
  // no quintile rule.
  if (quintile_rule_applies) t.enforce_min = {quintile_rule(QUINTILE_MSG)};
  return t;
}

// Counts of one measure by race, sex and the categories of one subgroup, categories on top.
TableSpec _category_by_sex(const std::string& description, const std::string& variable,
                           const std::string& value, const Labels& categories,
                           const IndexSpex& spex) {
  // Only the chosen measure is a value, so PivotValues::Single is used, and level 0 is ordered by
  // the given category labels, which must match the subgroup_value_label text.
  TableSpec t =
      pivot_table(description, filters(LEVEL, race_sex_rows(variable)),
                  {{"race_eth", "Race/ethnicity"},
                   {"sex", "Sex"},
                   {"subgroup_value_label", "subgroup_value_label"},
                   {value, value}},
                  "race_eth", {"sex", "subgroup_value_label"}, PivotValues::Single, {value},
                  {level_order(0, categories), level_order(1, sex_columns())}, spex.at("race_eth"));
  // Puts the category level above sex, the top level that level_order(0, categories) orders.
  t.swaplevel = true;
  return t;
}

// Several measures by race and sex, measures on top.
TableSpec _measures_by_sex(const std::string& description, const Cols& measures, const Cols& extra,
                           const IndexSpex& spex) {
  // Columns are laid out as race and sex, then extra, then the measures. Only the measures become
  // pivot values and set the level-0 order by their headers; extra columns are only added to the
  // column list.
  Cols cols = {{"race_eth", "Race/ethnicity"}, {"sex", "Sex"}};
  cols.insert(cols.end(), extra.begin(), extra.end());
  std::vector<std::string> values;
  Labels headers;
  // Example for table K: values become remed_crs_count, not_remed_crs_count and
  // unk_remed_crs_count, and the headers follow in the same order.
  for (const auto& [source, header] : measures) {
    cols.emplace_back(source, header);
    values.push_back(source);
    headers.emplace_back(header);
  }
  // Unlike _counts_by_bins, there is no subgroup level, so only measures and sex form the header.
  return pivot_table(description, filters(LEVEL, race_sex(false)), cols, "race_eth", {"sex"},
                     PivotValues::Sequence, values,
                     {level_order(0, headers), level_order(1, sex_columns())}, spex.at("race_eth"));
}

// One measure by race and sex: a single header level of the sex columns.
TableSpec _single_by_sex(const std::string& description, const std::string& value,
                         const std::string& header, const IndexSpex& spex) {
  // With a single value, sex is the only header level, so level_order(0, ...) orders the sex
  // columns.
  return pivot_table(description, filters(LEVEL, race_sex(false)),
                     {{"race_eth", "Race/ethnicity"}, {"sex", "Sex"}, {value, header}}, "race_eth",
                     {"sex"}, PivotValues::Single, {value}, {level_order(0, sex_columns())},
                     spex.at("race_eth"));
}

}  // namespace

// Every table below looks up "race_eth" in spex with at().
TabSpec ug_admissions_summary(const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = std::string("Undergraduate Admissions Student Data Summary");
  tab["tab_description"] = std::string(
      "The tables below are a some high-level summary data tables, calculated from the "
      "Undergraduate Admissions tab of the student-level file you provided. Review the data below "
      "and compare to the data you provided. If you have concerns about any of these values, "
      "please update the template and re-run the analysis.");
  // Table A: the three counts by race and sex, with no subgroup level.
  tab["A"] = pivot_table(COUNTS_BY, filters(LEVEL, race_sex()), _count_cols(), "race_eth", {"sex"},
                         PivotValues::Sequence, _count_values(),
                         {level_order(0, _ug_counts()), level_order(1, sex_columns())},
                         spex.at("race_eth"));
  // Description stem reused by B and D.1 to D.7.
  const std::string by = std::string(COUNTS_BY) + " and ";
  tab["B"] =
      _counts_by_bins(by + "National Household Income Range", "Family income band", false, spex);
  // The D tables pass true, so each carries the quintile rule with QUINTILE_MSG.
  tab["D.1"] = _counts_by_bins(by + "Secondary School GPA Quintiles",
                               "Unweighted secondary school GPA quintiles", true, spex);
  tab["D.2"] = _counts_by_bins(by + "SAT Math Score", "SAT Math score quintiles", true, spex);
  tab["D.3"] = _counts_by_bins(by + "SAT Reading and Writing Score",
                               "SAT Reading and Writing score quintiles", true, spex);
  tab["D.4"] = _counts_by_bins(by + "SAT Overall Score", "SAT overall score quintiles", true, spex);
  tab["D.5"] = _counts_by_bins(by + "ACT Math Score", "ACT Math score quintiles", true, spex);
  tab["D.6"] = _counts_by_bins(by + "ACT English Score", "ACT English score quintiles", true, spex);
  tab["D.7"] =
      _counts_by_bins(by + "ACT Composite Score", "ACT Composite score quintiles", true, spex);
  // Table C counts admitted students (adm_stat_count) per admissions process; J.1 and J.2 below
  // count enrollees (enr_stat_count) instead.
  tab["C"] = _category_by_sex(
      "Counts of Admitted Students Admitted Under Each Admissions Process, by Race-Sex Pair",
      "Admissions process used", "adm_stat_count",
      labels({"Early Action", "Early Decision", "Regular Admissions Process", "Unknown"}), spex);
  tab["J.1"] = _category_by_sex(
      "Counts of First-time, Full-time Enrolled Students by Race-Sex Pair and Pell Grant "
      "Eligibility",
      "Pell grant eligibility", "enr_stat_count",
      labels({"Eligible for Pell Grant program", "Not Eligible for Pell Grant program", "Unknown"}),
      spex);
  tab["J.2"] = _category_by_sex(
      "Counts of First-time, Full-time Enrolled Students by Race-Sex Pair and Parental College "
      "Attainment",
      "Parental college attainment", "enr_stat_count",
      labels(
          {"Parent(s) has a college degree", "Parent(s) do not have a college degree", "Unknown"}),
      spex);
  // Passed as the extra columns of K and L; N.P.R.T and O.Q.S.U pass none.
  const Cols enrollees = {{"enr_stat_count", "Enrollees (FT/FT)"}};
  tab["K"] = _measures_by_sex(
      "Counts of First-time, Full-time Enrolled Students Taking Remedial Education Courses by "
      "Race-Sex Pair",
      {{"remed_crs_count", "One or more remedial course taken"},
       {"not_remed_crs_count", "No remedial courses taken"},
       {"unk_remed_crs_count", "Unknown"}},
      enrollees, spex);
  tab["L"] = _measures_by_sex(
      "Counts of First-time, Full-time Enrolled Students Taking Continuing Education Courses by "
      "Race-Sex Pair",
      {{"conted_crs_count", "One or more Continuing Ed course taken"},
       {"not_conted_crs_count", "No Continuing Ed courses taken"},
       {"unk_conted_crs_count", "Unknown"}},
      enrollees, spex);
  // Table M holds a mean rather than a count, so it uses the single-value helper with its own
  // header.
  tab["M"] = _single_by_sex(
      "Average Unweighted Cumulative GPA After the First Academic Year, by Race-Sex Pair",
      "gpa_yr1_mean", "First-year GPA (average)", spex);
  // The key joins several table letters because one table covers them: six award and receipt
  // counts here, and the matching means in O.Q.S.U.
  tab["N.P.R.T"] = _measures_by_sex(
      "Counts of Students Receiving Grant Aid, by Race-Sex Pair",
      {{"needaid_award_count", "Count awarded need-based institutional grant aid"},
       {"needaid_recd_count", "Count receiving need-based institutional grant aid"},
       {"notneedaid_award_count", "Count awarded non-need-based institutional grant aid"},
       {"notneedaid_recd_count", "Count receiving non-need-based institutional grant aid"},
       {"lclstatfedaid_award_count", "Count awarded local, state, or federal grant aid"},
       {"lclstatfedaid_recd_count", "Count receiving local, state, or federal grant aid"}},
      {}, spex);
  tab["O.Q.S.U"] = _measures_by_sex(
      "Average Dollar Amount Awarded and Received, by Race-Sex Pair",
      {{"needaid_award_mean", "Average amount awarded: need-based institutional grant aid"},
       {"needaid_recd_mean", "Average amount received: need-based institutional grant aid"},
       {"notneedaid_award_mean", "Average amount awarded: non-need-based institutional grant aid"},
       {"notneedaid_recd_mean", "Average amount received: non-need-based institutional grant aid"},
       {"lclstatfedaid_award_mean", "Average amount awarded: local, state, or federal grant aid"},
       {"lclstatfedaid_recd_mean", "Average amount received: local, state, or federal grant aid"}},
      {}, spex);
  return tab;
}

}  // namespace vorn
