/*
 * Builds the consistency rule table for the UGAdm and GRAdm datasets and hands out one shared copy
 * of it. Each driver column maps its values to a rule: the codes or bounds each dependent column
 * must meet, and the message to report when a row breaks it. The drivers form a chain, because
 * each driver is itself a dependent of an earlier one: adm_stat constrains enr_stat, which
 * constrains first_full or full_time, and so on down to the aid columns. Each award/received pair
 * is checked on every row through ANY_ROW with a bound taken from the row's own award column.
 */
#include "constants/logic.hpp"

#include <limits>

namespace vorn {
namespace {

// Used as the upper end of static_bounds so a column gets only a floor; tuit_fees, for example,
// must be at least 0 with no ceiling.
constexpr double INF = std::numeric_limits<double>::infinity();

// Received aid lies between -1 and the awarded amount, or either amount is -3.
Requirement _received_within(const char* award_col) {
  // The upper bound is a column name, not a number, so each row's received amount is compared with
  // that row's award. With needaid_award=500, a needaid_recd of 400 passes and 600 fails.
  return cross_bounds(Value(-1), Value(award_col));
}

// The messages come first as locals so several rules can share one text; ug_received, for
// instance, serves all three undergraduate aid pairs.
LogicRules _build() {
  const std::string ug_admit =
      "Template_UGAdm: Dependent column is considered applicable to all students who were "
      "admitted. You may be seeing this error because there are rows where adm_stat=1 but the "
      "dependent column is set to -3.";
  const std::string ug_not_admit =
      "Template_UGAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
      "admitted (i.e., where adm_stat=0).";
  const std::string ug_enrolled =
      "Template_UGAdm: Dependent column is considered applicable to students who were admitted "
      "and enrolled (i.e., where enr_stat=1). You may be seeing this error because there are rows "
      "where enr_stat=1 and the dependent column is set to -3.";
  const std::string ug_not_enrolled =
      "Template_UGAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
      "enrolled (i.e., where enr_stat=0).";
  const std::string ug_not_applicable =
      "Template_UGAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
      "enrolled or admitted. In rows where adm_stat=0 or enr_stat=-3, the dependent column should "
      "be set to -3";
  const std::string ug_ftft =
      "Template_UGAdm: Dependent column is considered applicable for students who were "
      "first-time, full-time enrollees. You may be seeing this error because there are rows where "
      "first_full=1 but the dependent column is set to -3.";
  const std::string ug_not_ftft =
      "Template_UGAdm: Entries in dependent column should be marked -3 (not applicable) if the "
      "student is not a first-time, full-time enrollee (i.e., where first_full=0).";
  const std::string ug_no_ba0 =
      "Template_UGAdm: Values for completion status should be -3 (not applicable) for students "
      "who were not seeking a bachelor's degree (i.e., where ba_seek=0).";
  const std::string ug_no_ba3 =
      "Template_UGAdm: Values for completion status should be -3 (not applicable) for students "
      "who were not seeking a bachelor's degree (i.e., where ba_seek=-3).";
  const std::string ug_aided =
      "Template_UGAdm: Grant aid column inconsistent with reported financial aid status. Check "
      "to make sure there are no values of -3 reported for aided students (i.e., where "
      "fa_stat=1).";
  const std::string ug_unaided =
      "Template_UGAdm: Dependent column is considered applicable to all first-time, full-time "
      "enrollees. If a first-time, full-time enrollee was unaided (i.e., fa_stat=0), please enter "
      "0 in the dependent column as well.";
  const std::string ug_received = "Template_UGAdm: Received aid cannot exceed awarded aid.";
  const std::string ug_comp = "Template_UGAdm: If comp_100=1, comp_150 should also be set to 1.";

  const std::string gr_admit =
      "Template_GRAdm: Dependent column is considered applicable to all students who were "
      "admitted. You may be seeing this error because there are rows where adm_stat=1 but the "
      "dependent column is set to -3.";
  const std::string gr_not_admit =
      "Template_GRAdm: Dependent column must be -3 ('Not Applicable') for students who were not "
      "admitted (i.e., where adm_stat=0).";
  const std::string gr_enrolled =
      "Template_GRAdm: Dependent column is considered applicable to students who were admitted "
      "and enrolled (i.e., where enr_stat=1). You may be seeing this error because there are rows "
      "where enr_stat=1 and the dependent column is set to -3.";
  const std::string gr_full_time =
      "Template_GRAdm: Dependent column is considered applicable for students who were full-time "
      "enrollees. You may be seeing this error because there are rows where full_time=1 but the "
      "dependent column is set to -3.";
  const std::string gr_not_full_time =
      "Template_GRAdm: Entries in dependent column should be marked -3 (Not Applicable) if the "
      "student is not a full-time enrollee.";
  const std::string gr_aided =
      "Template_GRAdm: Grant aid column inconsistent with reported financial aid status. Check "
      "to make sure there are no values of -3 reported for aided students (i.e., where "
      "fa_stat=1).";
  const std::string gr_unaided =
      "Template_GRAdm: Dependent column is considered applicable to all full-time enrollees. If a "
      "full-time enrollee was unaided (i.e., fa_stat=0), please enter 0 in the dependent column "
      "as well.";
  const std::string gr_received = "Template_GRAdm: Received aid cannot exceed awarded aid.";

  // operator[] creates each dataset entry. Datasets given no entry here get no consistency checks.
  LogicRules rules;
  // Undergraduate chain. adm_stat=0 requires adm_proc and enr_stat both to be -3, so a row with
  // adm_stat=0 and enr_stat=1 is reported with ug_not_admit. first_full=1 bounds gpa_yr1 to -1..4.
  // ba_seek has rules only for 0 and -3, so the completion columns of degree seekers are limited
  // only by the comp_100=1 rule at the end. fa_stat=1 allows -1 or more in the aid columns, while
  // fa_stat=0 requires exactly 0 there, not -3.
  rules["UGAdm"] = {
      {"adm_stat",
       {{1, {{{"adm_proc", {-1, 1, 2, 3}}, {"enr_stat", {0, 1}}}, ug_admit}},
        {0, {{{"adm_proc", {-3}}, {"enr_stat", {-3}}}, ug_not_admit}}}},
      {"enr_stat",
       {{1, {{{"first_full", {0, 1}}}, ug_enrolled}},
        {0, {{{"first_full", {-3}}}, ug_not_enrolled}},
        {-3, {{{"first_full", {-3}}}, ug_not_applicable}}}},
      {"first_full",
       {{1,
         {{{"pell_elig", {-1, 0, 1}},
           {"parent_ed", {-1, 0, 1}},
           {"fa_stat", {-1, 0, 1}},
           {"remed_crs", {-1, 0, 1}},
           {"conted_crs", {-1, 0, 1}},
           {"ba_seek", {1, 0}},
           {"gpa_yr1", static_bounds(-1, 4)},
           {"tuit_fees", static_bounds(0, INF)}},
          ug_ftft}},
        {0,
         {{{"pell_elig", {-3}},
           {"parent_ed", {-3}},
           {"fa_stat", {-3}},
           {"remed_crs", {-3}},
           {"conted_crs", {-3}},
           {"ba_seek", {-3}}},
          ug_not_ftft}}}},
      {"ba_seek",
       {{0, {{{"comp_100", {-3}}, {"comp_150", {-3}}}, ug_no_ba0}},
        {-3, {{{"comp_100", {-3}}, {"comp_150", {-3}}}, ug_no_ba3}}}},
      {"fa_stat",
       {{1,
         {{{"needaid_award", static_bounds(-1, INF)},
           {"needaid_recd", static_bounds(-1, INF)},
           {"notneedaid_award", static_bounds(-1, INF)},
           {"notneedaid_recd", static_bounds(-1, INF)},
           {"lclstatfedaid_award", static_bounds(-1, INF)},
           {"lclstatfedaid_recd", static_bounds(-1, INF)}},
          ug_aided}},
        {0,
         {{{"needaid_award", {0}},
           {"needaid_recd", {0}},
           {"notneedaid_award", {0}},
           {"notneedaid_recd", {0}},
           {"lclstatfedaid_award", {0}},
           {"lclstatfedaid_recd", {0}}},
          ug_unaided}}}},
      {"needaid_award",
       {{ANY_ROW, {{{"needaid_recd", _received_within("needaid_award")}}, ug_received}}}},
      {"notneedaid_award",
       {{ANY_ROW, {{{"notneedaid_recd", _received_within("notneedaid_award")}}, ug_received}}}},
      {"lclstatfedaid_award",
       {{ANY_ROW,
         {{{"lclstatfedaid_recd", _received_within("lclstatfedaid_award")}}, ug_received}}}},
      {"comp_100", {{1, {{{"comp_150", {1}}}, ug_comp}}}},
  };
  // Graduate chain: adm_stat, then enr_stat, then full_time, then fa_stat. The enr_stat=0 rule has
  // no message, so its violations report "Rule for enr_stat=0". The graduate aid columns are
  // instaid_* and lclstatfedaid_*, not the need-based columns of undergraduates.
  rules["GRAdm"] = {
      {"adm_stat",
       {{1, {{{"enr_stat", {0, 1}}}, gr_admit}}, {0, {{{"enr_stat", {-3}}}, gr_not_admit}}}},
      {"enr_stat",
       {{1, {{{"full_time", {0, 1}}}, gr_enrolled}}, {0, {{{"full_time", {-3}}}, std::nullopt}}}},
      {"full_time",
       {{1,
         {{{"fa_stat", {-1, 0, 1}},
           {"gpa_yr1", static_bounds(-1, 4)},
           {"tuit_fees", static_bounds(0, INF)}},
          gr_full_time}},
        {0, {{{"fa_stat", {-3}}}, gr_not_full_time}}}},
      {"fa_stat",
       {{1,
         {{{"instaid_award", static_bounds(-1, INF)},
           {"instaid_recd", static_bounds(-1, INF)},
           {"lclstatfedaid_award", static_bounds(-1, INF)},
           {"lclstatfedaid_recd", static_bounds(-1, INF)}},
          gr_aided}},
        {0,
         {{{"instaid_award", {0}},
           {"instaid_recd", {0}},
           {"lclstatfedaid_award", {0}},
           {"lclstatfedaid_recd", {0}}},
          gr_unaided}}}},
      {"instaid_award",
       {{ANY_ROW, {{{"instaid_recd", _received_within("instaid_award")}}, gr_received}}}},
      {"lclstatfedaid_award",
       {{ANY_ROW,
         {{{"lclstatfedaid_recd", _received_within("lclstatfedaid_award")}}, gr_received}}}},
  };
  return rules;
}

}  // namespace

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. Every call returns a reference to the same table.
const LogicRules& logic_rules() {
  static const LogicRules rules = _build();
  return rules;
}

}  // namespace vorn
