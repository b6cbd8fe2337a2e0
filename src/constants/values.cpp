/*
 * Builds the master codebook: for each dataset and column, the accepted codes with labels,
 * optional numeric bounds, and the academic years the dataset or column applies to. Small helpers
 * turn label lists into ValueSets, _dataset assembles columns into a MasterDataset, and _build
 * gathers the four datasets, which master() caches in a function-local static. codebook() walks
 * that master in order and keeps what _in_year accepts for the requested year. An empty year list
 * counts as every year.
 */
#include "constants/values.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "constants/cip_map.hpp"
#include "utils/builders.hpp"

namespace vorn {
namespace {

using Years = std::vector<std::string>;
using Labels = std::vector<std::pair<Value, std::string>>;

// Y6, Y3 and Y1 limit a column or dataset to the first six years, the first three, or the first
// year. ALL is empty, which _in_year treats as every year, including year texts outside
// KNOWN_ACADEMIC_YEARS.
const Years Y6 = {"2019-20", "2020-21", "2021-22", "2022-23", "2023-24", "2024-25"};
const Years Y3 = {"2019-20", "2020-21", "2021-22"};
const Years Y1 = {"2019-20"};
const Years ALL = {};

// Copies the code/label pairs into the ValueSet's labels. If a code repeats, the later label
// replaces the earlier one.
ValueSet _codes(const Labels& labels) {
  ValueSet out;
  for (const auto& [code, label] : labels) out.labels.insert_or_assign(code, label);
  return out;
}

// Adds a bound pair as the alternative to the listed codes, for columns that take either a special
// code or a value in range, e.g. SAT Math: -1 or 200 to 800.
ValueSet _codes_or_range(const Labels& labels, double lower, double upper) {
  ValueSet out = _codes(labels);
  out.alt = static_bounds(lower, upper);
  return out;
}

// Value sets shared by several columns.
const Labels RACE = {{1, "U.S. Nonresident"},
                     {2, "Hispanic/Latino"},
                     {3, "American Indian or Alaska Native"},
                     {4, "Asian"},
                     {5, "Black or African American"},
                     {6, "Native Hawaiian or Other Pacific Islander"},
                     {7, "White"},
                     {8, "Two or more races"},
                     {-1, "Race and ethnicity unknown"}};
const Labels SEX = {{0, "Male"}, {1, "Female"}};
const Labels INCOME = {{1, "$0-$30,000"},         {2, "$30,001-$58,000"}, {3, "$58,001-$94,000"},
                       {4, "$94,001 - $153,000"}, {5, "$153,001+"},       {-1, "Unknown"}};
const Labels AIDSTAT = {
    {0, "Unaided Student"}, {1, "Aided Student"}, {-1, "Unknown"}, {-3, "Not Applicable"}};
const Labels AMOUNT_CODES = {{-1, "Unknown"}, {-3, "Not Applicable"}};
const Labels SCORE = {{-1, "Unknown/Not Submitted"}};
// Upper bound for money amounts, so amounts run from 0 with no upper limit.
const double INF = std::numeric_limits<double>::infinity();

ValueSet _amount() {
  return _codes_or_range(AMOUNT_CODES, 0, INF);
}

ValueSet _score(double lower, double upper) {
  return _codes_or_range(SCORE, lower, upper);
}

// Each code in cip_map becomes an allowed cip4 value, labelled with its group. No bounds are set,
// unlike the score and amount columns.
ValueSet _cip_codes() {
  ValueSet out;
  for (const auto& [code, group] : cip_map()) out.labels.insert_or_assign(Value(code), group);
  return out;
}

// One column entry for _dataset. years defaults to ALL, so only year-limited columns list their
// years.
struct Col {
  const char* name;
  ValueSet values;
  Years years = ALL;
};

// Moves the year list into the dataset and inserts the columns in list order under their names. A
// repeated name replaces the earlier entry's years and values.
MasterDataset _dataset(Years years, std::vector<Col> cols) {
  MasterDataset ds;
  ds.years = std::move(years);
  for (auto& c : cols) ds.columns.insert_or_assign(c.name, MasterColumn{c.years, c.values});
  return ds;
}

// The dataset years are ALL, so UGAdm is in every year's codebook. Per-column lists then drop
// columns such as the completion fields (Y3) and comp_150 (Y1) from later years.
MasterDataset _ug_adm() {
  return _dataset(
      ALL,
      {
          {"race_eth", _codes(RACE)},
          {"sex", _codes(SEX)},
          {"adm_stat", _codes({{0, "Not Admitted"}, {1, "Admitted"}})},
          {"adm_proc", _codes({{1, "Early Action"},
                               {2, "Early Decision"},
                               {3, "Regular Admissions Process"},
                               {-1, "Unknown"},
                               {-3, "Not Applicable"}})},
          {"enr_stat", _codes({{0, "Not Enrolled"}, {1, "Enrolled"}, {-3, "Not Applicable"}})},
          {"first_full", _codes({{0, "Not first-time, full-time"},
                                 {1, "First-time, full-time"},
                                 {-3, "Not Applicable"}})},
          {"ba_seek", _codes({{0, "No"}, {1, "Yes"}, {-3, "Not Applicable"}})},
          {"sat_math", _score(200, 800)},
          {"sat_read", _score(200, 800)},
          {"sat_ovrall", _score(400, 1600)},
          {"act_math", _score(1, 36)},
          {"act_eng", _score(1, 36)},
          {"act_comp", _score(1, 36)},
          {"secndry_gpa", _codes_or_range({{-1, "Unknown/Not submitted"}}, 0.0, 4.0)},
          {"fam_incm", _codes(INCOME)},
          {"fa_stat", _codes(AIDSTAT), Y6},
          {"pell_elig", _codes({{0, "Not Eligible for Pell Grant program"},
                                {1, "Eligible for Pell Grant program"},
                                {-1, "Unknown"},
                                {-3, "Not Applicable"}})},
          {"parent_ed", _codes({{0, "Parent(s) do not have a college degree"},
                                {1, "Parent(s) has a college degree"},
                                {-1, "Unknown"},
                                {-3, "Not applicable"}})},
          {"gpa_yr1", _codes_or_range({{-1, "Unknown"}, {-3, "Not applicable"}}, 0.0, 4.0), Y6},
          {"remed_crs", _codes({{0, "No Remedial courses taken"},
                                {1, "One or more Remedial courses taken"},
                                {-1, "Unknown"},
                                {-3, "Not Applicable"}})},
          {"conted_crs", _codes({{0, "No Continuing Ed courses taken"},
                                 {1, "One or more Continuing Ed courses taken"},
                                 {-1, "Unknown"},
                                 {-3, "Not Applicable"}})},
          {"tuit_fees", _amount()},
          {"needaid_award", _amount(), Y6},
          {"needaid_recd", _amount(), Y6},
          {"notneedaid_award", _amount(), Y6},
          {"notneedaid_recd", _amount(), Y6},
          {"lclstatfedaid_award", _amount(), Y6},
          {"lclstatfedaid_recd", _amount(), Y6},
          {"comp_date_m", _codes_or_range({{-3, "Not Applicable"}}, 1, 12), Y3},
          {"comp_date_d", _codes_or_range({{-3, "Not Applicable"}}, 1, 31), Y3},
          {"comp_date_y", _codes_or_range({{-3, "Not Applicable"}}, 2000, 9999), Y3},
          {"comp_100",
           _codes({{0, "Did not complete within 100% of normal time to completion"},
                   {1, "Completed within 100% of normal time to completion"},
                   {-1, "Unknown"},
                   {-3, "Not Applicable"},
                   {-5, "Eligible Exclusion"}}),
           Y3},
          {"comp_150",
           _codes({{0, "Did not complete within 150% of normal time to completion"},
                   {1, "Completed within 150% of normal time to completion"},
                   {-1, "Unknown"},
                   {-3, "Not Applicable"},
                   {-5, "Eligible Exclusion"}}),
           Y1},
      });
}

// Both the dataset and its columns are Y6, so the completer datasets are absent from the codebook
// for "2025-26" or any other year not in Y6.
MasterDataset _completers() {
  return _dataset(Y6, {
                          {"race_eth", _codes(RACE), Y6},
                          {"sex", _codes(SEX), Y6},
                          {"comp_gpa", _codes_or_range({{-1, "Unknown"}}, 0.0, 4.0), Y6},
                      });
}

MasterDataset _gr_adm() {
  return _dataset(
      ALL,
      {
          {"race_eth", _codes(RACE)},
          {"sex", _codes(SEX)},
          {"adm_stat", _codes({{0, "Not Admitted"}, {1, "Admitted"}})},
          {"enr_stat", _codes({{0, "Not Enrolled"}, {1, "Enrolled"}, {-3, "Not Applicable"}})},
          {"full_time", _codes({{0, "Not Full-time"}, {1, "Full-time"}, {-3, "Not Applicable"}})},
          {"degcert_seek", _codes({{6, "Postbaccalaureate certificate"},
                                   {7, "Master's degree"},
                                   {8, "Post-Master's certificate"},
                                   {17, "Doctor's degree - research/scholarship"},
                                   {18, "Doctor's degree - professional practice"},
                                   {19, "Doctor's degree - other"},
                                   {99, "Not provided"}})},
          {"cip4", _cip_codes()},
          {"gre_score", _score(260, 340)},
          {"lsat_score",
           _codes_or_range({{-1, "Unknown/Not Submitted"}, {-3, "Not Applicable"}}, 120, 180)},
          {"mcat_score",
           _codes_or_range({{-1, "Unknown/Not Submitted"}, {-3, "Not Applicable"}}, 472, 528)},
          {"fam_incm", _codes(INCOME)},
          {"fa_stat", _codes(AIDSTAT), Y6},
          {"gpa_yr1", _codes_or_range({{-1, "Unknown"}, {-3, "Not applicable"}}, 0.0, 4.0), Y6},
          {"tuit_fees", _amount()},
          {"instaid_award", _amount(), Y6},
          {"instaid_recd", _amount(), Y6},
          {"lclstatfedaid_award", _amount(), Y6},
          {"lclstatfedaid_recd", _amount(), Y6},
      });
}

// UGComp and GRComp get identical content from separate _completers() calls.
MasterCodebook _build() {
  MasterCodebook out;
  out.insert_or_assign("UGAdm", _ug_adm());
  out.insert_or_assign("UGComp", _completers());
  out.insert_or_assign("GRAdm", _gr_adm());
  out.insert_or_assign("GRComp", _completers());
  return out;
}

// Matches year text exactly; an empty list accepts any year.
bool _in_year(const Years& years, std::string_view year) {
  return years.empty() || std::find(years.begin(), years.end(), year) != years.end();
}

}  // namespace

// Built once on first call; callers share the same object.
const MasterCodebook& master() {
  static const MasterCodebook book = _build();
  return book;
}

// Linear search over the seven known years with exact matching, so "2019-2020" is not known.
bool is_known_academic_year(std::string_view year) {
  return std::find(KNOWN_ACADEMIC_YEARS.begin(), KNOWN_ACADEMIC_YEARS.end(), year) !=
         KNOWN_ACADEMIC_YEARS.end();
}

// Example for "2022-23": UGAdm keeps Y6 columns such as fa_stat but drops comp_date_* (Y3) and
// comp_150 (Y1), and UGComp stays. For "2025-26", UGComp and GRComp are skipped entirely.
Codebook codebook(std::string_view current_year, const MasterCodebook& master_codebook) {
  Codebook out;
  for (const auto& [dataset, ds] : master_codebook) {
    if (!_in_year(ds.years, current_year)) continue;
    // Reached for each dataset that passes its year test, before its columns are filtered.
    auto& cols = out[dataset];
    for (const auto& [name, col] : ds.columns)
      if (_in_year(col.years, current_year)) cols.insert_or_assign(name, col.values);
  }
  return out;
}

}  // namespace vorn
