/*
 * Builds the undergraduate and graduate completers review tabs from shared helpers that differ
 * only by level, titles, description text and table keys. The frequency tab holds three category
 * tables: completers by race, completers by sex, and the overall cumulative GPA. The summary tab
 * holds one race-by-sex pivot of cumulative GPA. Every table filters on the level code ("UG" or
 * "GR"), and the race and sex category orders come from spex.
 */
#include "constants/review_report/review_tabs.hpp"
#include "constants/review_report/tab_building_blocks.hpp"

namespace vorn {

using namespace review_spec;

namespace {

// The frequency tab of a completers cohort: completers by race and by sex, and the GPA.
TabSpec _completers_freqs(const std::string& level, const std::string& title,
                          const std::string& description, const std::string& gpa_header,
                          const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = title;
  tab["tab_description"] = description;
  tab["race_eth"] =
      category_table("Count of Completers by Race/Ethnicity", filters(level, by_race()),
                     {{"race_eth", "Race/ethnicity"}, {"completed_count", "Completers"}},
                     "Race/ethnicity", spex.at("race_eth"));
  tab["sex"] =
      category_table("Count of Completers by Sex", filters(level, by_sex()),
                     {{"sex", "Sex"}, {"completed_count", "Completers"}}, "Sex", spex.at("sex"));
  // The GPA table has one fixed "Overall" row with no rename, so it needs no spex entry. In this
  // helper spex is looked up with at only for race_eth and sex.
  tab["comp_gpa"] = category_table(
      "Average Unweighted Cumulative GPA at Completion", filters(level, overall_row()),
      {{"subgroup_variable", "Cumulative GPA"}, {"comp_gpa_mean", gpa_header}}, "Cumulative GPA",
      CategoryOrder{labels({"Overall"}), {}});
  return tab;
}

// The summary tab of a completers cohort: the GPA by race and sex.
TabSpec _completers_summary(const std::string& level, const std::string& key,
                            const std::string& title, const std::string& description,
                            const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = title;
  tab["tab_description"] = description;
  // The table is stored under the caller's key ("X" for UG, "LL" for GR). Rows are race_eth,
  // columns are sex in sex_columns() order, and comp_gpa_mean is the single value.
  tab[key] = pivot_table(
      "Average Unweighted Cumulative GPA at Completion, by Race-Sex Pair",
      filters(level, race_sex(false)),
      {{"race_eth", "Race/ethnicity"}, {"sex", "Sex"}, {"comp_gpa_mean", "Cumulative GPA"}},
      "race_eth", {"sex"}, PivotValues::Single, {"comp_gpa_mean"}, {level_order(0, sex_columns())},
      spex.at("race_eth"));
  return tab;
}

// spacing goes between the review text and the GPA note; the callers pass one space for UG and two
// for GR.
std::string _freqs_description(const std::string& cohort, const std::string& spacing) {
  return "The tables below list frequencies for each of the data elements collected on the " +
         cohort +
         " tab of the student-level file you provided. Review the data below and compare to the "
         "data you provided. If you have concerns about any of these values, please update the "
         "template and re-run the analysis." +
         spacing + "(Note: Students with unknown GPAs were not included in calculations of GPA.)";
}

std::string _summary_description(const std::string& cohort) {
  return "The table below summarizes the cumulative GPA for each race-sex pair, calculated from "
         "the " +
         cohort +
         " tab of the student-level file you provided. Review the data below and compare to the "
         "data you provided. If you have concerns about any of these values, please update the "
         "template and re-run the analysis. (Note: Students with unknown GPAs were not included "
         "in this table.)";
}

}  // namespace

// UG passes single spacing and the "Overall average" header, while the GR builder below passes
// double spacing and "Overall Average".
TabSpec ug_completers_freqs(const IndexSpex& spex) {
  return _completers_freqs("UG", "Undergraduate Completers Student Data Frequencies",
                           _freqs_description("Undergraduate Completers", " "), "Overall average",
                           spex);
}

TabSpec ug_completers_summary(const IndexSpex& spex) {
  return _completers_summary("UG", "X", "Undergraduate Completers Student Data Frequencies",
                             _summary_description("Undergraduate Completers"), spex);
}

TabSpec gr_completers_freqs(const IndexSpex& spex) {
  return _completers_freqs("GR", "Graduate Completers Student Data Frequencies",
                           _freqs_description("Graduate Completers", "  "), "Overall Average",
                           spex);
}

TabSpec gr_completers_summary(const IndexSpex& spex) {
  return _completers_summary("GR", "LL", "Graduate Completers Student Data Frequencies",
                             _summary_description("Graduate Completers"), spex);
}

}  // namespace vorn
