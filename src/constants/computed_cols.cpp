/*
 * Defines the derived columns of each analysis dataset as ordered tables of ComputedColDef, one
 * table per cohort. Small helpers fill in one transform type each: flags, value mappings with
 * optional OR and conditions, zeroed amounts, row aggregates and quintile bins. The admission
 * tables chain their aid columns. Indicator columns feed the award and received counts, those feed
 * the institutional and total counts, and the zeroed amounts feed the summed totals. Within each
 * table, every listed dependency is inserted before the definition that names it. The graduate
 * field column takes its mapping sets from the caller.
 */
#include "constants/computed_cols.hpp"

#include <utility>

#include "core/status_codes.hpp"

namespace vorn {
namespace {

using Names = std::vector<std::string>;
using Conditions = OrderedMap<std::string, std::vector<Value>>;
using Sets = std::vector<MappingSet>;

// Codes that make an amount unknown; the unk_ indicators test for them, and the _val columns turn
// them into 0.
const std::vector<Value> UNKNOWN_AMOUNT = {UNKNOWN_CODE, NOT_APPLICABLE_CODE};

// Every table uses _flag(1), the same value a fresh definition already holds as its default.
ComputedColDef _flag(Value value) {
  ComputedColDef d;
  d.type = TransformType::Flag;
  d.default_value = value;
  return d;
}

// Sources, sets, dependencies and conditions are stored as given, and the operation is set to
// rename for every mapping.
ComputedColDef _mapping(Names source, Sets sets, Names deps = {}, Conditions conds = {}) {
  ComputedColDef d;
  d.type = TransformType::Mapping;
  d.source = Source::list(std::move(source));
  d.mapping_sets = std::move(sets);
  d.dependencies = std::move(deps);
  d.conditions = std::move(conds);
  d.operation = "rename";
  return d;
}

// A mapping with or_operator set, used where sets on different columns can each write 1. For
// example, not_needaid_recd is 1 where the received or the awarded amount is 0.
ComputedColDef _any_of(Names source, Sets sets, Names deps = {}) {
  ComputedColDef d = _mapping(std::move(source), std::move(sets), std::move(deps));
  d.or_operator = true;
  return d;
}

// 1 where `column` holds one of `values`.
ComputedColDef _indicator(const std::string& column, std::vector<Value> values) {
  return _mapping({column}, {{1, column, std::move(values)}});
}

// The amount with the unknown and not-applicable codes counted as 0 dollars.
ComputedColDef _amount_val(const std::string& column) {
  // Writes 0 over the unknown and not-applicable codes. The aid sums read these _val columns
  // rather than the raw amounts: a need award of 500 beside an unknown non-need award gives
  // instaid_award 500.
  ComputedColDef d;
  d.type = TransformType::ZeroOut;
  d.source = Source::list({column});
  d.mapping_sets = {{0, column, UNKNOWN_AMOUNT}};
  return d;
}

// Applies the row function to each row's source values, with the conditions restricting the rows.
ComputedColDef _aggregated(Names source, RowFunction fn, Names deps, Conditions conds) {
  ComputedColDef d;
  d.type = TransformType::Aggregated;
  d.source = Source::list(std::move(source));
  d.row_function = fn;
  d.dependencies = std::move(deps);
  d.conditions = std::move(conds);
  return d;
}

// Always five bins. Precision is 2 for secondary GPA and 0 for the test scores, and group_vars
// names the grouping columns, such as field for gre_field_5.
ComputedColDef _quintiles(Names source, Names deps, Conditions conds, int precision,
                          Names group_vars = {}) {
  ComputedColDef d;
  d.type = TransformType::QuantileBins;
  d.source = Source::list(std::move(source));
  d.dependencies = std::move(deps);
  d.conditions = std::move(conds);
  d.bins = 5;
  d.precision = precision;
  d.group_vars = std::move(group_vars);
  return d;
}

// Award counts: 1 where the award is neither 0 nor unknown.
ComputedColDef _award_counts(const std::string& stem, bool test_unknown_first) {
  // Both variants pair one set on UNASSIGNED_CODE with a condition on UNASSIGNED_CODE over the
  // not_ and unk_ columns. The flag only swaps which column is the set and which the condition.
  // needaid, UGAdm's lclstatfedaid and both graduate kinds test unknown first.
  std::string not_col = "not_" + stem + "_award", unk_col = "unk_" + stem + "_award";
  if (test_unknown_first)
    return _mapping({not_col, unk_col}, {{1, not_col, {UNASSIGNED_CODE}}}, {not_col, unk_col},
                    {{unk_col, {UNASSIGNED_CODE}}});
  return _mapping({not_col, unk_col}, {{1, unk_col, {UNASSIGNED_CODE}}}, {not_col, unk_col},
                  {{not_col, {UNASSIGNED_CODE}}});
}

// Received counts of the undergraduate aid kinds: 1 where the received amount is neither 0 nor
// unknown.
ComputedColDef _ug_recd_counts(const std::string& stem, Names deps = {}) {
  // Same pattern on the received columns. deps is empty except for notneedaid, which lists its
  // award counts.
  std::string not_col = "not_" + stem + "_recd", unk_col = "unk_" + stem + "_recd";
  return _mapping({not_col, unk_col}, {{1, unk_col, {UNASSIGNED_CODE}}}, std::move(deps),
                  {{not_col, {UNASSIGNED_CODE}}});
}

// Received counts of the graduate aid kinds: 1 for awarded students whose received amount is
// known and non-zero.
ComputedColDef _gr_recd_counts(const std::string& stem) {
  std::string not_col = "not_" + stem + "_recd", unk_col = "unk_" + stem + "_recd";
  std::string award_counts = stem + "_award_counts";
  // Conditioned on the kind's _award_counts being 1 as well as not_ received being unassigned;
  // _gradm inserts that award count just before.
  return _mapping({not_col, unk_col}, {{1, unk_col, {UNASSIGNED_CODE}}}, {award_counts},
                  {{award_counts, {1}}, {not_col, {UNASSIGNED_CODE}}});
}

DefinitionSet _ugadm() {
  const Conditions applied = {{"applied", {1}}};
  const Conditions adjusted = {{"adjusted_grad", {1}}};
  DefinitionSet d;
  d.insert_or_assign("applied", _flag(1));
  // Maps enrollment status 1 to 1 and 0 to 0; other codes match neither set.
  d.insert_or_assign("simp_enr_stat",
                     _mapping({"enr_stat"}, {{1, "enr_stat", {1}}, {0, "enr_stat", {0}}}));
  d.insert_or_assign("not_first_full",
                     _mapping({"first_full"}, {{1, "first_full", {0}}, {0, "first_full", {1}}}));
  d.insert_or_assign("not_remed_crs",
                     _mapping({"remed_crs"}, {{1, "remed_crs", {0}}, {0, "remed_crs", {1}}}));
  // Unknown remedial status (-1) maps to 1, and the known answers 1 and 0 map to 0.
  d.insert_or_assign("unk_remed_crs",
                     _mapping({"remed_crs"}, {{1, "remed_crs", {-1}}, {0, "remed_crs", {1, 0}}}));
  d.insert_or_assign("not_conted_crs",
                     _mapping({"conted_crs"}, {{1, "conted_crs", {0}}, {0, "conted_crs", {1}}}));
  d.insert_or_assign("unk_conted_crs", _mapping({"conted_crs"}, {{1, "conted_crs", {-1}},
                                                                 {0, "conted_crs", {1, 0}}}));
  // 1 where ba_seek is 1, among rows with enr_stat 1 and first_full 1.
  d.insert_or_assign("revised_grad",
                     _mapping({"enr_stat", "first_full", "ba_seek"}, {{1, "ba_seek", {1}}}, {},
                              {{"enr_stat", {1}}, {"first_full", {1}}}));
  d.insert_or_assign("grad_exclude",
                     _mapping({"comp_150"}, {{1, "comp_150", {-5}}}, {"revised_grad"}));
  // Writes 1 where revised_grad is 1 and grad_exclude is still unassigned, with both earlier
  // targets listed as dependencies. The not_ and unk_ completion flags below are conditioned on
  // it.
  d.insert_or_assign(
      "adjusted_grad",
      _mapping({"enr_stat", "grad_exclude"}, {{1, "revised_grad", {1}}},
               {"revised_grad", "grad_exclude"}, {{"grad_exclude", {UNASSIGNED_CODE}}}));
  // Secondary GPA uses precision 2 and the six test scores use precision 0; all are conditioned on
  // applied 1.
  d.insert_or_assign("secndry_gpa_5", _quintiles({"secndry_gpa"}, {"applied"}, applied, 2));
  for (const char* score :
       {"sat_ovrall", "sat_math", "sat_read", "act_comp", "act_math", "act_eng"})
    d.insert_or_assign(std::string(score) + "_5", _quintiles({score}, {"applied"}, applied, 0));

  // Need-based and non-need-based institutional aid.
  for (const std::string stem : {"needaid", "notneedaid"}) {
    const std::string award = stem + "_award", recd = stem + "_recd";
    d.insert_or_assign("not_" + award, _indicator(award, {0}));
    d.insert_or_assign("unk_" + award, _indicator(award, UNKNOWN_AMOUNT));
    d.insert_or_assign("not_" + recd, _any_of({award, recd}, {{1, recd, {0}}, {1, award, {0}}}));
    d.insert_or_assign("unk_" + recd, _any_of({recd, award}, {{1, recd, UNKNOWN_AMOUNT},
                                                              {1, award, UNKNOWN_AMOUNT}}));
    // need picks the test order of the award counts. It also decides whether the received counts
    // depend on the award counts, which only notneedaid's do.
    const bool need = stem == "needaid";
    d.insert_or_assign(stem + "_award_counts", _award_counts(stem, need));
    d.insert_or_assign(
        stem + "_recd_counts",
        need ? _ug_recd_counts(stem) : _ug_recd_counts(stem, {stem + "_award_counts"}));
    d.insert_or_assign(award + "_val", _amount_val(award));
    d.insert_or_assign(recd + "_val", _amount_val(recd));
  }
  // 1 where either kind of institutional aid was counted as awarded.
  d.insert_or_assign(
      "instaid_award_N",
      _any_of({"needaid_award_counts", "notneedaid_award_counts"},
              {{1, "needaid_award_counts", {1}}, {1, "notneedaid_award_counts", {1}}},
              {"needaid_award_counts", "notneedaid_award_counts"}));
  // Sums the two zeroed amounts for rows with instaid_award_N 1.
  d.insert_or_assign("instaid_award",
                     _aggregated({"needaid_award_val", "notneedaid_award_val"}, row_sum,
                                 {"instaid_award_N"}, {{"instaid_award_N", {1}}}));
  d.insert_or_assign("instaid_recd_N",
                     _any_of({"needaid_recd_counts", "notneedaid_recd_counts"},
                             {{1, "needaid_recd_counts", {1}}, {1, "notneedaid_recd_counts", {1}}},
                             {"needaid_recd_counts", "notneedaid_recd_counts"}));
  // Received institutional aid is conditioned on instaid_award_N, the award count, not on
  // instaid_recd_N.
  d.insert_or_assign("instaid_recd",
                     _aggregated({"needaid_recd_val", "notneedaid_recd_val"}, row_sum,
                                 {"instaid_award"}, {{"instaid_award_N", {1}}}));

  // Local, state or federal aid.
  d.insert_or_assign("not_lclstatfedaid_award", _indicator("lclstatfedaid_award", {0}));
  d.insert_or_assign("unk_lclstatfedaid_award", _indicator("lclstatfedaid_award", UNKNOWN_AMOUNT));
  d.insert_or_assign("not_lclstatfedaid_recd",
                     _any_of({"lclstatfedaid_recd", "lclstatfedaid_award"},
                             {{1, "lclstatfedaid_recd", {0}}, {1, "lclstatfedaid_award", {0}}}));
  d.insert_or_assign("unk_lclstatfedaid_recd",
                     _any_of({"lclstatfedaid_recd", "lclstatfedaid_award"},
                             {{1, "lclstatfedaid_recd", UNKNOWN_AMOUNT},
                              {1, "lclstatfedaid_award", UNKNOWN_AMOUNT}}));
  // Local, state or federal aid tests unknown first, like needaid.
  d.insert_or_assign("lclstatfedaid_award_counts", _award_counts("lclstatfedaid", true));
  d.insert_or_assign("lclstatfedaid_recd_counts", _ug_recd_counts("lclstatfedaid"));
  d.insert_or_assign("lclstatfedaid_award_val", _amount_val("lclstatfedaid_award"));
  d.insert_or_assign("lclstatfedaid_recd_val", _amount_val("lclstatfedaid_recd"));

  // Totals.
  d.insert_or_assign("totalaid_award_N",
                     _any_of({"instaid_award_N", "lclstatfedaid_award_counts"},
                             {{1, "instaid_award_N", {1}}, {1, "lclstatfedaid_award_counts", {1}}},
                             {"instaid_award_N", "lclstatfedaid_award_counts"}));
  // Adds instaid_award, itself already a sum, to the zeroed local-state-federal amount, for rows
  // with totalaid_award_N 1.
  d.insert_or_assign("totalaid_award",
                     _aggregated({"instaid_award", "lclstatfedaid_award_val"}, row_sum,
                                 {"totalaid_award_N", "instaid_award", "lclstatfedaid_award_val"},
                                 {{"totalaid_award_N", {1}}}));
  d.insert_or_assign("totalaid_recd_N",
                     _any_of({"instaid_recd_N", "lclstatfedaid_recd_counts"},
                             {{1, "instaid_recd_N", {1}}, {1, "lclstatfedaid_recd_counts", {1}}},
                             {"instaid_recd_N", "lclstatfedaid_recd_counts"}));
  // Likewise conditioned on the award total's count, totalaid_award_N.
  d.insert_or_assign(
      "totalaid_recd",
      _aggregated({"instaid_recd", "lclstatfedaid_recd_val"}, row_sum,
                  {"instaid_recd", "lclstatfedaid_recd_val"}, {{"totalaid_award_N", {1}}}));
  // row_max over a single source yields that source's value. Each _recd_incl is therefore the
  // received amount, kept for rows whose not_ award column is unassigned. The aid tasks rename
  // these to _recd stems.
  for (const std::string stem : {"needaid", "notneedaid", "lclstatfedaid"})
    d.insert_or_assign(stem + "_recd_incl",
                       _aggregated({stem + "_recd"}, row_max, {"not_" + stem + "_award"},
                                   {{"not_" + stem + "_award", {UNASSIGNED_CODE}}}));

  d.insert_or_assign("not_ba_seek", _indicator("ba_seek", {0}));
  d.insert_or_assign("unk_ba_seek", _indicator("ba_seek", {-1}));
  d.insert_or_assign("not_adm_stat", _indicator("adm_stat", {0}));
  d.insert_or_assign("not_enr_stat", _indicator("enr_stat", {0}));
  d.insert_or_assign("not_fa_stat", _indicator("fa_stat", {0}));
  d.insert_or_assign("unk_fa_stat", _indicator("fa_stat", {-1}));
  // Both completion indicators apply only within rows with adjusted_grad 1.
  for (const std::string comp : {"comp_100", "comp_150"}) {
    d.insert_or_assign("not_" + comp,
                       _mapping({comp}, {{1, comp, {0}}}, {"adjusted_grad"}, adjusted));
    d.insert_or_assign("unk_" + comp,
                       _mapping({comp}, {{1, comp, {-1}}}, {"adjusted_grad"}, adjusted));
  }
  return d;
}

// cip_mapping_sets becomes the field column's mapping unchanged, with code_column set.
DefinitionSet _gradm(const std::vector<MappingSet>& cip_mapping_sets) {
  DefinitionSet d;
  d.insert_or_assign("applied", _flag(1));
  // degcert_seek 6 and 8 both map to 68, every other listed code maps to itself, and the result is
  // kept as a string.
  ComputedColDef credlevel = _mapping({"degcert_seek"}, {{68, "degcert_seek", {6, 8}},
                                                         {7, "degcert_seek", {7}},
                                                         {17, "degcert_seek", {17}},
                                                         {18, "degcert_seek", {18}},
                                                         {19, "degcert_seek", {19}},
                                                         {99, "degcert_seek", {99}}});
  credlevel.value_type = "string";
  d.insert_or_assign("credlevel", credlevel);
  ComputedColDef field = _mapping({"cip4"}, cip_mapping_sets);
  field.code_column = true;
  field.value_type = "string";
  d.insert_or_assign("field", field);

  // Score quintiles overall, by field, by credential level and by both; LSAT scores only for
  // "Law" and MCAT scores only for "Health" applicants.
  const Conditions any = {{"applied", {1}}};
  // LSAT columns are conditioned on field Law and MCAT columns on field Health, on top of applied
  // 1.
  const Conditions law = {{"applied", {1}}, {"field", {"Law"}}};
  const Conditions health = {{"applied", {1}}, {"field", {"Health"}}};
  d.insert_or_assign("gre_score_5", _quintiles({"gre_score"}, {"applied"}, any, 0));
  // Each grouped quintile lists its group columns both as sources after the score and as
  // group_vars.
  d.insert_or_assign("gre_field_5",
                     _quintiles({"gre_score", "field"}, {"field", "applied"}, any, 0, {"field"}));
  d.insert_or_assign(
      "gre_credlevel_5",
      _quintiles({"gre_score", "credlevel"}, {"credlevel", "applied"}, any, 0, {"credlevel"}));
  d.insert_or_assign("gre_field_credlevel_5",
                     _quintiles({"gre_score", "field", "credlevel"}, {"applied", "field"}, any, 0,
                                {"field", "credlevel"}));
  d.insert_or_assign("lsat_score_5", _quintiles({"lsat_score"}, {"applied", "field"}, law, 0));
  d.insert_or_assign("lsat_field_5",
                     _quintiles({"lsat_score", "field"}, {"applied", "field"}, law, 0, {"field"}));
  d.insert_or_assign("lsat_credlevel_5",
                     _quintiles({"lsat_score", "credlevel"}, {"applied", "credlevel", "field"}, law,
                                0, {"credlevel"}));
  d.insert_or_assign("lsat_field_credlevel_5",
                     _quintiles({"lsat_score", "field", "credlevel"},
                                {"applied", "credlevel", "field"}, law, 0, {"field", "credlevel"}));
  d.insert_or_assign("mcat_score_5", _quintiles({"mcat_score"}, {"applied", "field"}, health, 0));
  d.insert_or_assign("mcat_field_5", _quintiles({"mcat_score", "field"}, {"applied", "field"},
                                                health, 0, {"field"}));
  d.insert_or_assign("mcat_credlevel_5",
                     _quintiles({"mcat_score", "credlevel"}, {"applied", "field", "credlevel"},
                                health, 0, {"credlevel"}));
  d.insert_or_assign("mcat_field_credlevel_5", _quintiles({"mcat_score", "field", "credlevel"},
                                                          {"applied", "credlevel", "field"}, health,
                                                          0, {"field", "credlevel"}));

  d.insert_or_assign("not_adm_stat", _indicator("adm_stat", {0}));
  // Here simp_enr_stat is a single-set indicator, unlike UGAdm's two-set mapping.
  d.insert_or_assign("simp_enr_stat", _indicator("enr_stat", {1}));
  d.insert_or_assign("not_enr_stat", _indicator("enr_stat", {0}));
  d.insert_or_assign("not_full_time", _indicator("full_time", {0}));
  d.insert_or_assign("unk_full_time", _indicator("full_time", {-1}));
  d.insert_or_assign("not_fa_stat", _indicator("fa_stat", {0}));
  d.insert_or_assign("unk_fa_stat", _indicator("fa_stat", {-1}));

  // Institutional and local, state or federal aid.
  for (const std::string stem : {"instaid", "lclstatfedaid"}) {
    const std::string award = stem + "_award", recd = stem + "_recd";
    d.insert_or_assign("not_" + award, _indicator(award, {0}));
    d.insert_or_assign("unk_" + award, _indicator(award, UNKNOWN_AMOUNT));
    // 1 where either the award or the received amount is 0.
    d.insert_or_assign("not_" + recd, _any_of({award}, {{1, award, {0}}, {1, recd, {0}}}));
    d.insert_or_assign("unk_" + recd, _any_of({recd, award}, {{1, recd, UNKNOWN_AMOUNT},
                                                              {1, award, UNKNOWN_AMOUNT}}));
  }
  // Runs after the first loop, so the not_ and unk_ columns of both kinds are inserted before any
  // count column.
  for (const std::string stem : {"instaid", "lclstatfedaid"}) {
    d.insert_or_assign(stem + "_award_counts", _award_counts(stem, true));
    d.insert_or_assign(stem + "_recd_counts", _gr_recd_counts(stem));
    d.insert_or_assign(stem + "_award_val", _amount_val(stem + "_award"));
    d.insert_or_assign(stem + "_recd_val", _amount_val(stem + "_recd"));
  }
  // 1 where either kind's award count is 1.
  d.insert_or_assign(
      "totalaid_award_N",
      _any_of({"instaid_award_counts", "lclstatfedaid_award_counts"},
              {{1, "instaid_award_counts", {1}}, {1, "lclstatfedaid_award_counts", {1}}},
              {"instaid_award_counts", "lclstatfedaid_award_counts"}));
  d.insert_or_assign("totalaid_award",
                     _aggregated({"instaid_award_val", "lclstatfedaid_award_val"}, row_sum,
                                 {"totalaid_award_N"}, {{"totalaid_award_N", {1}}}));
  d.insert_or_assign(
      "totalaid_recd_N",
      _any_of({"instaid_recd_counts", "lclstatfedaid_recd_counts"},
              {{1, "instaid_recd_counts", {1}}, {1, "lclstatfedaid_recd_counts", {1}}},
              {"instaid_recd_counts", "lclstatfedaid_recd_counts"}));
  // The graduate received total depends on totalaid_award and is limited to rows with
  // totalaid_award_N 1.
  d.insert_or_assign("totalaid_recd",
                     _aggregated({"instaid_recd_val", "lclstatfedaid_recd_val"}, row_sum,
                                 {"totalaid_award"}, {{"totalaid_award_N", {1}}}));
  for (const std::string stem : {"instaid", "lclstatfedaid"})
    d.insert_or_assign(stem + "_recd_incl",
                       _aggregated({stem + "_recd"}, row_max, {"not_" + stem + "_award"},
                                   {{"not_" + stem + "_award", {UNASSIGNED_CODE}}}));
  return d;
}

DefinitionSet _completers() {
  DefinitionSet d;
  d.insert_or_assign("completed", _flag(1));
  return d;
}

}  // namespace

// One table per dataset, in the order UGAdm, UGComp, GRAdm, GRComp; the two completer tables hold
// only the completed flag.
OrderedMap<std::string, DefinitionSet> computed_cols(
    const std::vector<MappingSet>& cip_mapping_sets) {
  OrderedMap<std::string, DefinitionSet> table;
  table.insert_or_assign("UGAdm", _ugadm());
  table.insert_or_assign("UGComp", _completers());
  table.insert_or_assign("GRAdm", _gradm(cip_mapping_sets));
  table.insert_or_assign("GRComp", _completers());
  return table;
}

}  // namespace vorn
