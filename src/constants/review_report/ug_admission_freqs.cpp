/*
 * Builds the undergraduate admissions frequency tab: a title, a description, then table entries
 * whose insertion order is their reading order. Every table filters on level "UG" through LEVEL,
 * and most pin the other grouping columns to "Overall" via overall_row. The two quintile helpers
 * add an eligibility rule, while the single-row and aid shapes come from the shared building
 * blocks. The row labels written here must match the index_spex order they are sorted by.
 */
#include "constants/review_report/review_tabs.hpp"
#include "constants/review_report/tab_building_blocks.hpp"

namespace vorn {

using namespace review_spec;

namespace {

constexpr const char* LEVEL = "UG";
// This message is attached to the eligibility rule of both the test-score and the quintile tables.
constexpr const char* QUINTILE_MSG =
    "There were not enough unique quintile bins to create this table";

TableSpec _test_scores(const std::string& description, const Labels& tests, const IndexSpex& spex) {
  // Rows are raw subgroup_value codes. The quintiles rename turns "-1" into Unknown and "1" to "5"
  // into Quintile 1 to 5, and the rows then follow that order.
  TableSpec t =
      pivot_table(description, filters(LEVEL, subgroup_rows(tests)),
                  {{"subgroup_variable", "subgroup_variable"},
                   {"subgroup_value", "subgroup_value"},
                   {"subgroup_value_label", "Quintile Range"},
                   {"applied_count", "Applicants"}},
                  "subgroup_value", {"subgroup_variable"}, PivotValues::All, {},
                  {level_order(0, tests), level_order(1, labels({"Quintile Range", "Applicants"}))},
                  spex.at("quintiles"));
  // With PivotValues::All, the two columns that are neither index nor pivot (Quintile Range and
  // Applicants) become a header level. column_order puts the tests at level 0 in the listed order,
  // and Quintile Range before Applicants at level 1.
  t.swaplevel = true;
  // The table fails when fewer than five distinct quintile labels, besides Unknown, are present.
  t.enforce_min = {quintile_rule(QUINTILE_MSG)};
  return t;
}

TableSpec _quintiles(const std::string& description, const std::string& variable,
                     const std::string& count_header, const IndexSpex& spex) {
  // The Quintile Group column carries the code, so its rows are relabelled and ordered like the
  // test-score rows, with Quintile Range kept beside them.
  TableSpec t = category_table(description, filters(LEVEL, subgroup_rows({Value(variable)})),
                               {{"subgroup_value", "Quintile Group"},
                                {"subgroup_value_label", "Quintile Range"},
                                {"applied_count", count_header}},
                               "Quintile Group", spex.at("quintiles"));
  t.enforce_min = {quintile_rule(QUINTILE_MSG)};
  return t;
}

CategoryOrder _overall_only() {
  // A one-label order for the mean tables below, whose only row comes from subgroup_variable
  // pinned to "Overall".
  return CategoryOrder{labels({"Overall"}), {}};
}

}  // namespace

TabSpec ug_admission_freqs(const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = std::string("Undergraduate Admissions Student Data Frequencies");
  tab["tab_description"] = std::string(
      "The tables below list frequencies for each of the data elements collected on the "
      "Undergraduate Admissions tab of the student-level file you provided. Review the data below "
      "and compare to the data you provided. If you have concerns about any of these values, "
      "please update the template and re-run the analysis.");
  // Adds the race_eth, sex and adm_stat entries first, so they lead the tab.
  add_applicant_counts(tab, LEVEL, spex);
  // Listing "Overall" among the variables lets the total row pass the filter along with the
  // per-process rows.
  tab["adm_proc"] = category_table(
      "Count of Admitted Students by Admissions Process",
      filters(LEVEL, subgroup_rows(labels({"Overall", "Admissions process used"}))),
      {{"subgroup_value_label", "Admissions process used"}, {"adm_stat_count", "Admitted"}},
      "Admissions process used", spex.at("adm_proc"));
  tab["simp_enr_stat"] = admitted_by_enrollment(LEVEL, spex);
  tab["first_full"] =
      single_row_table("Enrolled Student by First-Time, Full-Time Enrollment Status",
                       filters(LEVEL, overall_row()), "Enrollees",
                       {{"simp_enr_stat_count", "Overall"},
                        {"first_full_count", "First-time, full-time"},
                        {"not_first_full_count", "Not first-time, full-time"}},
                       spex.at("first_full"));
  // The three score variables become three column groups, each with Quintile Range and Applicants
  // beneath it.
  tab["sat_scores_5"] =
      _test_scores("SAT Scores (all applicants)",
                   labels({"SAT Math score quintiles", "SAT Reading and Writing score quintiles",
                           "SAT overall score quintiles"}),
                   spex);
  tab["act_scores_5"] =
      _test_scores("ACT Scores (all applicants)",
                   labels({"ACT Math score quintiles", "ACT English score quintiles",
                           "ACT Composite score quintiles"}),
                   spex);
  tab["secndry_gpa_5"] =
      _quintiles("Unweighted Secondary School GPA Quintiles",
                 "Unweighted secondary school GPA quintiles", "Applicants", spex);
  // Family income uses "Applied" as its count header, where the GPA table uses "Applicants".
  tab["fam_incm_5"] = _quintiles("Family income quintiles", "Family income band", "Applied", spex);
  // Counts come from enr_stat_count, the first-time, full-time enrollees, rather than from
  // applied_count.
  tab["pell_elig"] = category_table(
      "Count of FT/FT Enrolled Students by Pell Grant Eligibility",
      filters(LEVEL, subgroup_rows(labels({"Pell grant eligibility", "Overall"}))),
      {{"subgroup_value_label", "Pell grant eligibility"}, {"enr_stat_count", "Enrollees (FT/FT)"}},
      "Pell grant eligibility", spex.at("pell_elig"));
  tab["parent_ed"] = category_table(
      "Count of FT/FT Enrolled Students by Parental College Attainment",
      filters(LEVEL, subgroup_rows(labels({"Parental college attainment", "Overall"}))),
      {{"subgroup_value_label", "Parental college attainment"},
       {"enr_stat_count", "Enrollees (FT/FT)"}},
      "Parental college attainment", spex.at("parent_ed"));
  tab["remed_crs"] =
      single_row_table("Remedial Course Taking", filters(LEVEL, overall_row()), "Enrollees (FT/FT)",
                       {{"enr_stat_count", "Overall"},
                        {"remed_crs_count", "One or more remedial courses taken"},
                        {"not_remed_crs_count", "No remedial courses taken"},
                        {"unk_remed_crs_count", "Unknown"}},
                       spex.at("remed_crs"));
  // Rows follow the conted_crs order, which lists "No Continuing Ed courses taken" before "One or
  // more", not the order written here.
  tab["conted_crs"] = single_row_table(
      "Continuing Ed course taking", filters(LEVEL, overall_row()), "Enrollees (FT/FT)",
      {{"enr_stat_count", "Overall"},
       {"conted_crs_count", "One or more Continuing Ed courses taken"},
       {"not_conted_crs_count", "No Continuing Ed courses taken"},
       {"unk_conted_crs_count", "Unknown"}},
      spex.at("conted_crs"));
  tab["fa_stat"] =
      single_row_table("Financial Aid Status", filters(LEVEL, overall_row()), "Enrollees (FT/FT)",
                       {{"enr_stat_count", "Overall"},
                        {"fa_stat_count", "Aided students"},
                        {"not_fa_stat_count", "Unaided students"},
                        {"unk_fa_stat_count", "Unknown"}},
                       spex.at("fa_stat"));
  // This count header is shared by the six aid tables. Each kind key also names its source
  // columns, e.g. needaid_recd_count.
  const std::string ftft = "Enrollees (FT/FT)";
  // The yes row's label comes from position 1 of the needaid_award order: "Awarded need-based
  // institutional grant aid".
  tab["needaid_award"] = aid_table("Students awarded need-based institutional grant aid", LEVEL,
                                   "needaid_award", ftft, "Average amount awarded", spex);
  tab["needaid_recd"] = aid_table("Students receiving need-based institutional grant aid", LEVEL,
                                  "needaid_recd", ftft, "Average amount received", spex);
  tab["notneedaid_award"] =
      aid_table("Students awarded non-need-based institutional grant aid", LEVEL,
                "notneedaid_award", ftft, "Average amount awarded", spex);
  tab["notneedaid_recd"] =
      aid_table("Students receiving non-need-based institutional grant aid", LEVEL,
                "notneedaid_recd", ftft, "Average amount received", spex);
  tab["lclstatfedaid_award"] =
      aid_table("Students awarded local, state, or federal grant aid", LEVEL, "lclstatfedaid_award",
                ftft, "Average amount awarded", spex);
  tab["lclstatfedaid_recd"] =
      aid_table("Students receiving local, state, or federal grant aid", LEVEL,
                "lclstatfedaid_recd", ftft, "Average amount received", spex);
  tab["ba_seek"] = single_row_table(
      "Bachelor's or equivalent degree-seeking cohort", filters(LEVEL, overall_row()),
      "Enrollees (FT/FT)",
      {{"enr_stat_count", "Overall"},
       {"ba_seek_count", "In the bachelor's or equivalent degree-seeking subcohort"},
       {"not_ba_seek_count", "Not in the bachelor's or equivalent degree-seeking subcohort"}},
      spex.at("ba_seek"));
  // A one-row mean table: the subgroup_variable column, pinned to "Overall", supplies the row
  // label, and the long header serves as the index name.
  tab["gpa_yr1"] = category_table(
      "Average Unweighted Cumulative GPA After the First Year", filters(LEVEL, overall_row()),
      {{"subgroup_variable", "Unweighted cumulative GPA after first academic year"},
       {"gpa_yr1_mean", "Overall average"}},
      "Unweighted cumulative GPA after first academic year", _overall_only());
  tab["tuit_fees"] =
      category_table("Tuition and fees", filters(LEVEL, overall_row()),
                     {{"subgroup_variable", "Tuition and fees"}, {"tuit_fees_mean", "Overall"}},
                     "Tuition and fees", _overall_only());
  // Completion tables count the adjusted graduation cohort and take their row labels Overall, Yes,
  // No and Unknown from the yesno order.
  tab["comp_100"] = single_row_table("Graduated within 100% of normal time to completion",
                                     filters(LEVEL, overall_row()), "Adjusted Grad Cohort",
                                     {{"adjusted_grad_count", "Overall"},
                                      {"comp_100_count", "Yes"},
                                      {"not_comp_100_count", "No"},
                                      {"unk_comp_100_count", "Unknown"}},
                                     spex.at("yesno"));
  tab["comp_150"] = single_row_table("Graduated within 150% of normal time to completion",
                                     filters(LEVEL, overall_row()), "Adjusted Grad Cohort",
                                     {{"adjusted_grad_count", "Overall"},
                                      {"comp_150_count", "Yes"},
                                      {"not_comp_150_count", "No"},
                                      {"unk_comp_150_count", "Unknown"}},
                                     spex.at("yesno"));
  return tab;
}

}  // namespace vorn
