/*
 * Builds the column list of each of the six analysis datasets once and caches it. _agg_cols holds
 * the shared leading columns of each level. _lookups_schema puts those in front of each admissions
 * dataset's own columns with _join, so every UG or GR admissions list starts with the same columns
 * in the same order. The two completer cohorts share one short list that does not start with those
 * columns. Both tables sit in function-local statics, and lookups_schema reads the shared heads
 * through detail::agg_cols.
 */
#include "constants/lookups_schema.hpp"

namespace vorn {
namespace {

using Names = std::vector<std::string>;

// Copies head and then appends tail without removing duplicates, so a name found in both lists
// would appear twice. For example, head {stu_id, sex} and tail {adm_stat} give {stu_id, sex,
// adm_stat}.
Names _join(const Names& head, const Names& tail) {
  Names out = head;
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// UG has 14 leading columns and GR has 18. Both start with stu_id, race_eth and sex. GR adds
// credlevel and field, which appear in ALL_FIXED_DIMS of the output schema, and adds four variants
// each of the GRE, LSAT and MCAT _5 columns.
ColumnLists _agg_cols() {
  ColumnLists m;
  m.insert_or_assign("UG", {"stu_id", "race_eth", "sex", "fam_incm", "secndry_gpa_5",
                            "sat_ovrall_5", "sat_read_5", "sat_math_5", "act_comp_5", "act_eng_5",
                            "act_math_5", "adm_proc", "parent_ed", "pell_elig"});
  m.insert_or_assign("GR",
                     {"stu_id", "race_eth", "sex", "credlevel", "field", "fam_incm", "gre_score_5",
                      "gre_field_5", "gre_credlevel_5", "gre_field_credlevel_5", "lsat_score_5",
                      "lsat_field_5", "lsat_credlevel_5", "lsat_field_credlevel_5", "mcat_score_5",
                      "mcat_field_5", "mcat_credlevel_5", "mcat_field_credlevel_5"});
  return m;
}

// The heads come by reference from the cached detail::agg_cols table, which lives for the whole
// program, so ug and gr stay valid while the lists are joined.
ColumnLists _lookups_schema() {
  const Names& ug = detail::agg_cols().at("UG");
  const Names& gr = detail::agg_cols().at("GR");
  // One list serves both UGComp and GRComp. It has no stu_id and none of the level's leading
  // columns.
  const Names completers = {"completed", "comp_gpa", "race_eth", "sex"};
  ColumnLists m;
  // Application-stage view. It holds status flags together with their not_ counterparts, and the
  // raw test scores next to the _5 score columns from the UG head.
  m.insert_or_assign(
      "UGAdm", _join(ug, {"applied", "adm_stat", "simp_enr_stat", "first_full", "not_first_full",
                          "not_enr_stat", "not_adm_stat", "secndry_gpa", "sat_math", "sat_read",
                          "sat_ovrall", "act_math", "act_eng", "act_comp"}));
  // Enrolled undergraduate view. Most aid measures come with not_ and unk_ companions, the
  // received amounts also with an _incl form, and the totals and instaid with _N forms. The order
  // listed is the output order.
  m.insert_or_assign("enr_UGAdm", _join(ug, {"enr_stat",
                                             "remed_crs",
                                             "not_remed_crs",
                                             "unk_remed_crs",
                                             "conted_crs",
                                             "not_conted_crs",
                                             "unk_conted_crs",
                                             "gpa_yr1",
                                             "tuit_fees",
                                             "totalaid_award",
                                             "totalaid_award_N",
                                             "totalaid_recd",
                                             "totalaid_recd_N",
                                             "instaid_award_N",
                                             "instaid_award",
                                             "instaid_recd",
                                             "instaid_recd_N",
                                             "needaid_award",
                                             "not_needaid_award",
                                             "unk_needaid_award",
                                             "needaid_recd",
                                             "needaid_recd_incl",
                                             "not_needaid_recd",
                                             "unk_needaid_recd",
                                             "notneedaid_award",
                                             "not_notneedaid_award",
                                             "unk_notneedaid_award",
                                             "notneedaid_recd",
                                             "notneedaid_recd_incl",
                                             "not_notneedaid_recd",
                                             "unk_notneedaid_recd",
                                             "lclstatfedaid_award",
                                             "not_lclstatfedaid_award",
                                             "unk_lclstatfedaid_award",
                                             "lclstatfedaid_recd",
                                             "lclstatfedaid_recd_incl",
                                             "not_lclstatfedaid_recd",
                                             "unk_lclstatfedaid_recd",
                                             "revised_grad",
                                             "grad_exclude",
                                             "adjusted_grad",
                                             "comp_100",
                                             "comp_150",
                                             "secndry_gpa",
                                             "sat_math",
                                             "sat_read",
                                             "sat_ovrall",
                                             "act_math",
                                             "act_eng",
                                             "act_comp",
                                             "fa_stat",
                                             "not_fa_stat",
                                             "unk_fa_stat",
                                             "ba_seek",
                                             "not_ba_seek",
                                             "unk_ba_seek",
                                             "not_comp_100",
                                             "unk_comp_100",
                                             "not_comp_150",
                                             "unk_comp_150"}));
  // Same list object as GRComp below, copied into each entry.
  m.insert_or_assign("UGComp", completers);
  // Graduate admissions view: the GR head, then enrolment, admission and raw-score columns, with
  // tuit_fees last.
  m.insert_or_assign("GRAdm", _join(gr, {"simp_enr_stat", "full_time", "not_full_time",
                                         "not_enr_stat", "applied", "adm_stat", "not_adm_stat",
                                         "gre_score", "lsat_score", "mcat_score", "tuit_fees"}));
  // Enrolled graduate view. Its aid columns are the instaid_* and lclstatfedaid_* families used by
  // the GRAdm consistency rules.
  m.insert_or_assign("enr_GRAdm", _join(gr, {"enr_stat",
                                             "gpa_yr1",
                                             "totalaid_award_N",
                                             "totalaid_award",
                                             "totalaid_recd_N",
                                             "totalaid_recd",
                                             "instaid_award",
                                             "not_instaid_award",
                                             "unk_instaid_award",
                                             "instaid_recd",
                                             "instaid_recd_incl",
                                             "not_instaid_recd",
                                             "unk_instaid_recd",
                                             "lclstatfedaid_award",
                                             "not_lclstatfedaid_award",
                                             "unk_lclstatfedaid_award",
                                             "lclstatfedaid_recd",
                                             "lclstatfedaid_recd_incl",
                                             "not_lclstatfedaid_recd",
                                             "unk_lclstatfedaid_recd",
                                             "gre_score",
                                             "lsat_score",
                                             "mcat_score",
                                             "not_fa_stat",
                                             "unk_fa_stat",
                                             "tuit_fees"}));
  m.insert_or_assign("GRComp", completers);
  return m;
}

}  // namespace

namespace detail {
// Built once on the first call, either directly or from inside _lookups_schema.
const ColumnLists& agg_cols() {
  static const ColumnLists m = _agg_cols();
  return m;
}
}  // namespace detail

// The first call also triggers detail::agg_cols if it has not run yet. Later calls return the
// cached table.
const ColumnLists& lookups_schema() {
  static const ColumnLists m = _lookups_schema();
  return m;
}

}  // namespace vorn
