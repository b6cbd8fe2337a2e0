/*
 * Defines, for each cohort dataset, the worksheet's column keys in order with their display
 * labels, plus the registry of per-column cell conversions. Each builder returns a fresh
 * OrderedMap. columns() and col_types() build their tables once, on first call, into
 * function-local statics and return them by reference.
 */
#include "constants/schema.hpp"

#include "utils/handling.hpp"

namespace vorn {
namespace {

using Labels = OrderedMap<std::string, std::string>;

// Undergraduate admissions columns. Key order is the worksheet order, starting with stu_id. Labels
// such as "Family income band" and "Pell grant eligibility" also appear word for word as subgroup
// names in the admissions summary tab.
Labels _ug_adm() {
  return {
      {"stu_id", "Student ID"},
      {"race_eth", "Race/ethnicity"},
      {"sex", "Sex"},
      {"adm_stat", "Admission status"},
      {"adm_proc", "Admissions process used"},
      {"enr_stat", "Enrollment status"},
      {"first_full", "First-Time, Full-Time"},
      {"ba_seek", "Bachelor's or equivalent-seeking cohort"},
      {"sat_math", "SAT Math score"},
      {"sat_read", "SAT Reading and Writing score"},
      {"sat_ovrall", "SAT overall score"},
      {"act_math", "ACT Math score"},
      {"act_eng", "ACT English score"},
      {"act_comp", "ACT Composite score"},
      {"secndry_gpa", "Unweighted secondary school GPA"},
      {"fam_incm", "Family income band"},
      {"fa_stat", "Financial aid status"},
      {"pell_elig", "Pell grant eligibility"},
      {"parent_ed", "Parental college attainment"},
      {"gpa_yr1", "Unweighted cumulative GPA after first academic year"},
      {"remed_crs", "Remedial course taking"},
      {"conted_crs", "Continuing Ed course taking"},
      {"tuit_fees", "Tuition and fees"},
      {"needaid_award", "Amount of need-based institutional  grant aid AWARDED"},
      {"needaid_recd", "Amount of need-based institutional grant aid RECEIVED"},
      {"notneedaid_award", "Amount of non-need-based institutional grant aid AWARDED"},
      {"notneedaid_recd", "Amount of non-need-based institutional grant aid RECEIVED"},
      {"lclstatfedaid_award", "Amount of local, state, or federal grant aid AWARDED"},
      {"lclstatfedaid_recd", "Amount of local, state, or federal grant aid RECEIVED"},
      {"comp_date_m", "Completion Date: Month (MM)"},
      {"comp_date_d", "Completion Date: Day (DD)"},
      {"comp_date_y", "Completion Date: Year (YYYY)"},
      {"comp_100", "Completed within 100% of normal time"},
      {"comp_150", "Completed within 150% of normal time"},
  };
}

// Shared by UGComp and GRComp, so a change here alters both completer datasets.
Labels _completers() {
  return {
      {"stu_id", "Student ID"},
      {"race_eth", "Race/ethnicity"},
      {"sex", "Sex"},
      {"comp_gpa", "Cumulative GPA"},
  };
}

// Graduate admissions columns. cip4 is the only column the type registry converts.
Labels _gr_adm() {
  return {
      {"stu_id", "Student ID"},
      {"race_eth", "Race/ethnicity"},
      {"sex", "Sex"},
      {"adm_stat", "Admission status"},
      {"enr_stat", "Enrollment status"},
      {"full_time", "Full-time"},
      {"degcert_seek", "Degree/Certificate seeking"},
      {"cip4", "Field of Study CIP (4-digit)"},
      {"gre_score", "GRE score"},
      {"lsat_score", "LSAT score"},
      {"mcat_score", "MCAT score"},
      {"fam_incm", "Family income band"},
      {"fa_stat", "Financial aid status"},
      {"gpa_yr1", "First year GPA"},
      {"tuit_fees", "Tuition and Fees"},
      {"instaid_award", "Amount of institutional grant aid AWARDED"},
      {"instaid_recd", "Amount of institutional grant aid RECEIVED"},
      {"lclstatfedaid_award", "Amount of local, state, or federal grant aid AWARDED"},
      {"lclstatfedaid_recd", "Amount of local, state, or federal grant aid RECEIVED"},
  };
}

}  // namespace

// The function-local static is built on the first call, and C++ guarantees a single initialisation
// even under concurrent first calls; every caller then shares it.
const ColumnLabels& columns() {
  static const ColumnLabels table = {
      {"UGAdm", _ug_adm()},
      {"UGComp", _completers()},
      {"GRAdm", _gr_adm()},
      {"GRComp", _completers()},
  };
  return table;
}

// Only GRAdm's cip4 is registered. normalize_cip must have the CellConversion signature
// Value(const Value&) to be stored here.
const TypeRegistry& col_types() {
  static const TypeRegistry table = {
      {"GRAdm", {{"cip4", &normalize_cip}}},
  };
  return table;
}

}  // namespace vorn
