/*
 * Builds the two graduate admissions review tabs. gr_admission_freqs lists single-dimension
 * frequencies: a hard-coded CIP-to-field reference table, applicant counts, enrollment status,
 * counts by credential and by field, family income quintiles, four grant aid tables, tuition and
 * first-year GPA. gr_admissions_summary crosses the same measures by race-sex pair and by
 * field-credential pair, and adds income, GRE, LSAT and MCAT quintile tables. Small helpers turn
 * (source column, header) pairs into pivot specs. Every table filters on LEVEL, and category
 * orders come from spex entries such as race_eth, field and quintiles.
 */
#include "constants/review_report/review_tabs.hpp"
#include "constants/review_report/tab_building_blocks.hpp"

namespace vorn {

using namespace review_spec;

namespace {

// Passed to every filters() call in this file, so each table reads only graduate rows.
constexpr const char* LEVEL = "GR";
// Carried by the minimum-bin rules on the income, LSAT, MCAT and GRE tables.
constexpr const char* QUINTILE_MSG =
    "There were not enough unique quintile bins to create this table.";
constexpr const char* FREQS_TITLE = "Graduate Admissions Student Data Frequencies";
constexpr const char* FREQS_DESCRIPTION =
    "The tables below list frequencies for each of the data elements collected on the Graduate "
    "Admissions tab of the student-level file you provided. Review the data below and compare to "
    "the data you provided. If you have concerns about any of these values, please update the "
    "template and re-run the analysis.";
constexpr const char* FIELD_HEADER = "Field of Study";
constexpr const char* CREDLEVEL_HEADER = "Credential Level";
// Both GRE subgroup variables are passed together as the subgroup row filter in
// _gre_by_credential.
constexpr const char* GRE_VARIABLES[] = {"GRE score quintiles (by certification level)",
                                         "GRE score quintiles (by field and certification level)"};

// CIP code families of each field-of-study group, shown for reference.
const std::pair<const char*, const char*> CIP_GROUPS[] = {
    {"Agriculture, Consumer Services, and Trades",
     "01, 03, 09, 10, 12, 19, 31, 46, 47, 48, 49, 51.24, 51.25"},
    {"Arts and Humanities", "04, 05, 16, 23, 24, 30, 38, 39, 50, 54"},
    {"Business", "52"},
    {"Economics and Political Science", "45.06, 45.10"},
    {"Education", "13"},
    {"Health", "51 (except 51.24 and 51.25)"},
    {"Law", "22"},
    {"Other Social Sciences", "45 (except 45.06 and 45.10)"},
    {"Public Service", "25, 42, 43, 44"},
    {"STEM", "11, 14, 15, 26, 27, 28, 29, 40, 41"},
};

// Function-local statics are built on the first call rather than during static initialization, so
// these lists do not depend on initialization order across translation units.
const Labels& _gr_counts() {
  static const Labels GR_COUNTS = labels({"Applicants", "Admitted", "Enrollees (FT)"});
  return GR_COUNTS;
}

// Column order for the credential level of the field-credential pivots, ending with Unknown and
// Overall.
const Labels& _credential_columns() {
  static const Labels CREDENTIALS = labels(
      {"Graduate certificate", "Master's degree", "Doctor's degree - professional practice",
       "Doctor's degree - research/scholarship", "Doctor's degree - other", "Unknown", "Overall"});
  return CREDENTIALS;
}

// These headers match _gr_counts() in text and order, which is what lets _counts_by_bins order the
// renamed measure columns with _gr_counts().
const Cols& _count_measures() {
  static const Cols COUNTS = {{"applied_count", "Applicants"},
                              {"adm_stat_count", "Admitted"},
                              {"enr_stat_count", "Enrollees (FT)"}};
  return COUNTS;
}

const Cols& _aid_counts() {
  static const Cols AID_COUNTS = {
      {"instaid_award_count", "Awarded institutional grant aid"},
      {"instaid_recd_count", "Received institutional grant aid"},
      {"lclstatfedaid_award_count", "Awarded local, state, or federal grant aid"},
      {"lclstatfedaid_recd_count", "Received local, state, or federal grant aid"}};
  return AID_COUNTS;
}

const Cols& _aid_means() {
  static const Cols AID_MEANS = {
      {"instaid_award_mean", "Average institutional grant aid awarded"},
      {"instaid_recd_mean", "Average institutional grant aid received"},
      {"lclstatfedaid_award_mean", "Average local, state, or federal grant aid awarded"},
      {"lclstatfedaid_recd_mean", "Average local, state, or federal grant aid received"}};
  return AID_MEANS;
}

// Returns the display headers, the second element of each (source, header) pair; they order the
// measure level after renaming.
Labels _headers(const Cols& measures) {
  Labels out;
  for (const auto& m : measures) out.emplace_back(m.second);
  return out;
}

// Returns the source column names, the first element of each pair, in the same order as _headers.
std::vector<std::string> _sources(const Cols& measures) {
  std::vector<std::string> out;
  for (const auto& m : measures) out.push_back(m.first);
  return out;
}

// Key columns come first and measures after. For example, _with(race-sex keys, count measures)
// gives race_eth, sex, applied_count, adm_stat_count, enr_stat_count.
Cols _with(Cols keys, const Cols& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

Cols _race_sex_keys() {
  return {{"race_eth", "Race/ethnicity"}, {"sex", "Sex"}};
}
Cols _field_cred_keys() {
  return {{"field", FIELD_HEADER}, {"credlevel", CREDLEVEL_HEADER}};
}

Labels _gre_variables() {
  return labels({GRE_VARIABLES[0], GRE_VARIABLES[1]});
}

// Measures by race and sex, measures on top.
TableSpec _measures_by_race_sex(const std::string& description, const FilterSet& f,
                                const Cols& measures, const IndexSpex& spex) {
  // Column level 0 is the measure header and level 1 is sex, so each measure spans all sexes.
  return pivot_table(description, filters(LEVEL, f), _with(_race_sex_keys(), measures), "race_eth",
                     {"sex"}, PivotValues::Sequence, _sources(measures),
                     {level_order(0, _headers(measures)), level_order(1, sex_columns())},
                     spex.at("race_eth"));
}

// Counts by race, sex and the bins of one subgroup in code order.
TableSpec _counts_by_bins(const std::string& description, const std::string& variable,
                          bool quintile_rule_applies, const IndexSpex& spex) {
  Cols cols = _with(_race_sex_keys(), _count_measures());
  // subgroup_value is carried under DROP_MARKER, while subgroup_value_label keeps its own name and
  // becomes the third column level.
  cols.emplace_back("subgroup_value", DROP_MARKER);
  cols.emplace_back("subgroup_value_label", "subgroup_value_label");
  TableSpec t = pivot_table(
      description, filters(LEVEL, race_sex_rows(variable)), cols, "race_eth",
      {"sex", "subgroup_value_label"}, PivotValues::Sequence, _sources(_count_measures()),
      {level_order(0, _gr_counts()), level_order(1, sex_columns()), bin_pair(2)},
      spex.at("race_eth"));
  // Only the LSAT and MCAT callers pass true; the income band table gets no minimum-bin rule.
  if (quintile_rule_applies) t.enforce_min = {quintile_rule(QUINTILE_MSG)};
  return t;
}

// Measures by field and credential level, credentials on top.
TableSpec _measures_by_credential(const std::string& description, const Cols& measures,
                                  bool with_subgroup_value, const IndexSpex& spex) {
  // The count table Y.2 passes true for with_subgroup_value; the aid tables pass false.
  TableSpec t =
      pivot_table(description, filters(LEVEL, field_credlevel(with_subgroup_value)),
                  _with(_field_cred_keys(), measures), "field", {"credlevel"},
                  PivotValues::Sequence, _sources(measures),
                  {level_order(0, _credential_columns()), level_order(1, _headers(measures))},
                  spex.at("field"));
  t.swaplevel = true;
  return t;
}

// One count by field, credential and income band.
TableSpec _income_by_credential(const std::string& description, const std::string& value,
                                const IndexSpex& spex) {
  // The single value column is named and headed by the same source name, such as applied_count,
  // and the income bins become the second column level through bin_pair(1).
  Cols cols = _field_cred_keys();
  cols.emplace_back("subgroup_value", DROP_MARKER);
  cols.emplace_back("subgroup_value_label", "subgroup_value_label");
  cols.emplace_back(value, value);
  return pivot_table(description,
                     filters(LEVEL, field_credlevel_rows(labels({"Family income band"}))), cols,
                     "field", {"credlevel", "subgroup_value_label"}, PivotValues::Single, {value},
                     {level_order(0, _credential_columns()), bin_pair(1)}, spex.at("field"));
}

// One GRE value by field, credential and quintile.
TableSpec _gre_by_credential(const std::string& description, const std::string& value,
                             const IndexSpex& spex) {
  // spex must carry a quintiles entry. Its order sorts the subgroup_value column level, and its
  // rename is applied to subgroup_value as a recode.
  const CategoryOrder& quintiles = spex.at("quintiles");
  TableSpec t = pivot_table(
      description, filters(LEVEL, field_credlevel_rows(_gre_variables())),
      _with(_field_cred_keys(), {{"subgroup_value", "subgroup_value"}, {value, value}}), "field",
      {"credlevel", "subgroup_value"}, PivotValues::Single, {value},
      {level_order(0, _credential_columns()), level_order(1, quintiles.order)}, spex.at("field"));
  t.recodes = {Recode{"subgroup_value", quintiles.rename}};
  return t;
}

}  // namespace

TabSpec gr_admission_freqs(const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = std::string(FREQS_TITLE);
  tab["tab_description"] = std::string(FREQS_DESCRIPTION);
  // The CIP reference table is one column of code lists with one row per group, in CIP_GROUPS
  // order. It does not depend on the data.
  TableSpec cip;
  cip.description =
      "CIP to VORN Field of Study Group Mapping - For Reference Only - This is the same for all "
      "graduate institutions";
  cip.type = ReportTableType::HardCode;
  cip.table.col_labels = {{Value("CIP Code(s)")}};
  cip.table.cells.resize(1);
  for (const auto& [group, codes] : CIP_GROUPS) {
    cip.table.row_labels.emplace_back(group);
    cip.table.cells[0].emplace_back(codes);
  }
  tab["cip_map"] = cip;
  // add_applicant_counts adds its tables to tab directly instead of returning one.
  add_applicant_counts(tab, LEVEL, spex);
  tab["simp_enr_stat"] = admitted_by_enrollment(LEVEL, spex);
  // The single row headed Enrollees shows the overall simp_enr_stat count next to the full-time
  // and not full-time counts.
  tab["full_time_stat"] = single_row_table("Full-time Enrollment Status of Enrolled Students",
                                           filters(LEVEL, overall_row()), "Enrollees",
                                           {{"simp_enr_stat_count", "Overall"},
                                            {"full_time_count", "Full-time"},
                                            {"not_full_time_count", "Not full-time"}},
                                           spex.at("full_time"));
  tab["credlevel"] = category_table(
      "Count of Applicants by Degree/Certificate Program", filters(LEVEL, by_credlevel()),
      {{"credlevel", "Degree/Certificate Program"}, {"applied_count", "Applicants"}},
      "Degree/Certificate Program", spex.at("credlevel"));
  tab["field"] =
      category_table("Count of Applicants by VORN Field of Study Group", filters(LEVEL, by_field()),
                     {{"field", "VORN Field of Study"}, {"applied_count", "Applicants"}},
                     "VORN Field of Study", spex.at("field"));
  // Rows are the income quintile groups in the spex quintiles order, each showing the group code
  // and its label next to the applicant count.
  TableSpec income = category_table("Family Income Quintiles",
                                    filters(LEVEL, subgroup_rows(labels({"Family income band"}))),
                                    {{"subgroup_value", "Quintile Group"},
                                     {"subgroup_value_label", "Income Quintile"},
                                     {"applied_count", "Applicants"}},
                                    "Quintile Group", spex.at("quintiles"));
  income.enforce_min = {quintile_rule(QUINTILE_MSG)};
  tab["fam_incm_5"] = income;
  // All four aid tables share the full-time enrollee header; only the measure prefix and the
  // average label change.
  const std::string ft = "Enrollees (FT)";
  tab["instaid_award"] = aid_table("Students Awarded Institutional Grant Aid", LEVEL,
                                   "instaid_award", ft, "Average amount awarded", spex);
  tab["instaid_recd"] = aid_table("Students Receiving Institutional Grant Aid", LEVEL,
                                  "instaid_recd", ft, "Average amount received", spex);
  tab["lclstatfedaid_award"] =
      aid_table("Students Awarded Local, State, or Federal Grant Aid", LEVEL, "lclstatfedaid_award",
                ft, "Average amount awarded", spex);
  tab["lclstatfedaid_recd"] =
      aid_table("Students Receiving Local, State, or Federal Grant Aid", LEVEL,
                "lclstatfedaid_recd", ft, "Average amount received", spex);
  // Tuition and first-year GPA use a fixed one-row Overall order, so they need no spex entry.
  tab["tuit_fees"] = category_table(
      "Tuition and Fees", filters(LEVEL, overall_row()),
      {{"subgroup_variable", "Tuition and Fees"}, {"tuit_fees_mean", "Overall Average"}},
      "Tuition and Fees", CategoryOrder{labels({"Overall"}), {}});
  tab["gpa_yr1"] = category_table(
      "Average Unweighted Cumulative GPA After the First Year", filters(LEVEL, overall_row()),
      {{"subgroup_variable", "First year GPA"}, {"gpa_yr1_mean", "Overall average"}},
      "First year GPA", CategoryOrder{labels({"Overall"}), {}});
  return tab;
}

TabSpec gr_admissions_summary(const IndexSpex& spex) {
  TabSpec tab;
  tab["tab_title"] = std::string(FREQS_TITLE);
  tab["tab_description"] = std::string(FREQS_DESCRIPTION);
  const std::string counts =
      "Counts of Applicants, Admitted Students, and Full-time Enrolled Students, by ";
  const std::string pair = "Field of Study Group/Degree-Certificate Program Pair";
  // Y.1 calls race_sex() with its default argument, unlike the aid and GPA tables, which pass
  // false.
  tab["Y.1"] = _measures_by_race_sex(counts + "Race-Sex Pair", race_sex(), _count_measures(), spex);
  tab["Y.2"] =
      _measures_by_credential(counts + "Field of Study Group and Degree/Certificate Program",
                              _count_measures(), true, spex);
  // Z.1 crosses the counts with income bins and does not apply the minimum-bin rule; the LSAT and
  // MCAT versions below do apply it.
  tab["Z.1"] = _counts_by_bins(counts + "National Household Income Range and Race-Sex Pair",
                               "Family income band", false, spex);
  tab["Z.3.1"] = _income_by_credential(
      "Counts of Applicants by National Family Income Quintile and " + pair, "applied_count", spex);
  tab["Z.3.2"] = _income_by_credential(
      "Counts of Admitted Students by National Family Income Quintile and " + pair,
      "adm_stat_count", spex);
  tab["Z.3.3"] = _income_by_credential(
      "Counts of Full-time Enrolled Students by National Family Income Quintile and " + pair,
      "enr_stat_count", spex);
  // The breakpoint table shows subgroup_value_label, the bin label text, as its value rather than
  // a count.
  TableSpec breakpoints =
      _gre_by_credential("GRE Quintile Breakpoints by " + pair, "subgroup_value_label", spex);
  breakpoints.enforce_min = {quintile_rule(QUINTILE_MSG)};
  tab["BB.0"] = breakpoints;
  // Unlike quintile_rule, this rule names subgroup_value and lists "Unknown", integer -1 and text
  // "-1", so each stored form of that code is matched.
  const EnforceMin code_rule{
      "subgroup_value", 5, {Value("Unknown"), Value::integer(-1), Value("-1")}, QUINTILE_MSG};
  // Each table key is paired with its count column. gre_whom holds the matching subject at the
  // same index, and the loop bound 3 equals the length of both arrays.
  const std::pair<const char*, const char*> gre_counts[] = {
      {"BB.1.1", "applied_count"}, {"BB.1.2", "adm_stat_count"}, {"BB.1.3", "enr_stat_count"}};
  const char* gre_whom[] = {"Applicants", "Admitted Students", "Full-time Enrolled Students"};
  for (size_t i = 0; i < 3; ++i) {
    TableSpec t = _gre_by_credential(
        std::string("Counts of ") + gre_whom[i] + " by GRE Score Quintile and " + pair,
        gre_counts[i].second, spex);
    t.enforce_min = {code_rule};
    tab[gre_counts[i].first] = t;
  }
  tab["BB.2"] = _counts_by_bins(counts + "LSAT Score Quintile and Race-Sex Pair",
                                "LSAT score quintiles", true, spex);
  tab["BB.3"] = _counts_by_bins(counts + "MCAT Score Quintile and Race-Sex Pair",
                                "MCAT score quintiles", true, spex);
  // The aid counts and means by race-sex pair use race_sex(false), and the field-credential aid
  // tables below pass false for the subgroup value.
  tab["FF.HH"] =
      _measures_by_race_sex("Counts of Students Awarded and Receiving Grant Aid, by Race-Sex Pair",
                            race_sex(false), _aid_counts(), spex);
  tab["GG.II.1"] =
      _measures_by_race_sex("Average Dollar Amount Awarded and Received, by Race-Sex Pair",
                            race_sex(false), _aid_means(), spex);
  tab["GG.II.2"] = _measures_by_credential(
      "Counts of Students Awarded and Receiving Grant Aid, by " + pair, _aid_counts(), false, spex);
  tab["GG.II.3"] = _measures_by_credential("Average Dollar Amount Awarded and Received, by " + pair,
                                           _aid_means(), false, spex);
  // JJ.2 has a single tuition value, so only the credential level needs an order.
  tab["JJ.2"] =
      pivot_table("Average Tuition and Fees, by " + pair, filters(LEVEL, field_credlevel(false)),
                  _with(_field_cred_keys(), {{"tuit_fees_mean", "tuit_fees_mean"}}), "field",
                  {"credlevel"}, PivotValues::Single, {"tuit_fees_mean"},
                  {level_order(0, _credential_columns())}, spex.at("field"));
  // KK keeps the single gpa_yr1_mean value and orders only the sex level.
  tab["KK"] = pivot_table(
      "Average Unweighted Cumulative GPA After the First Academic Year, by Race-Sex Pair",
      filters(LEVEL, race_sex(false)), _with(_race_sex_keys(), {{"gpa_yr1_mean", "gpa_yr1_mean"}}),
      "race_eth", {"sex"}, PivotValues::Single, {"gpa_yr1_mean"}, {level_order(0, sex_columns())},
      spex.at("race_eth"));
  return tab;
}

}  // namespace vorn
