/*
 * Builds the aggregation task table: for each tab and domain, which column is counted, summed or
 * averaged, with which fixed dimensions and subgroups. Helper functions assemble the value lists,
 * fixed specs and subgroup specs, and TabBuilder files each task under its tab and domain.
 * aggregation_map first merges the blank-status fill codes into a copy of the default value lists.
 * It then reads each cohort's sex list from that copy, so the fill codes reach every fixed spec
 * built from it. Tabs, domains and tasks are added in the order written here.
 */
#include "constants/aggregation_map.hpp"

#include "utils/builders.hpp"

namespace vorn {
namespace {

// Wraps each list of texts as one tuple value, keeping the order of its parts; the composite
// subgroups take their values in this form.
ValueList _tuples(const std::vector<std::vector<std::string>>& parts) {
  ValueList out;
  out.reserve(parts.size());
  for (const auto& p : parts) out.push_back(Value::tuple(p));
  return out;
}

// The value lists of the table, built once per call.
struct Lists {
  ValueList race_eth = int_values({-1, 1, 2, 3, 4, 5, 6, 7, 8});
  ValueList fam_incm = int_values({-1, 1, 2, 3, 4, 5});
  ValueList quintiles = int_values({-1, 1, 2, 3, 4, 5});
  ValueList adm_proc = int_values({-1, 1, 2, 3});
  ValueList pell_elig = int_values({-1, 0, 1});
  ValueList parent_ed = int_values({-1, 0, 1});
  // These codes match the credlevel mapping of the graduate derived columns, where degcert_seek
  // codes 6 and 8 both become 68.
  ValueList credlevel_values = int_values({68, 7, 17, 18, 19});
  ValueList bins = int_values({-1, 1, 2, 3, 4, 5});
  ValueList field_values =
      text_values({"Arts and Humanities", "Education", "Public Service",
                   "Agriculture-Consumer Services-Trades", "Business", "Other Social Sciences",
                   "Economics and Political Science", "STEM", "Health", "Law"});
};

// A simple subgroup lists plain values and has no constraint dimensions.
SubgroupDef _simple(ValueList values) {
  return SubgroupDef{std::move(values), false, {}};
}

SubgroupDef _composite(ValueList values, std::vector<std::string> constraints) {
  return SubgroupDef{std::move(values), true, std::move(constraints)};
}

// Race/ethnicity then sex, the fixed dimensions of the undergraduate and completer tabs and of the
// graduate GPA tasks. The sex list comes from the caller so that it can carry fill codes.
FixedSpec _rs(const Lists& l, const ValueList& sex) {
  return FixedSpec{{"race_eth", l.race_eth}, {"sex", sex}};
}

// The four graduate fixed dimensions; credlevel and field take the shared lists.
FixedSpec _gr4(const Lists& l, const ValueList& sex) {
  return FixedSpec{{"race_eth", l.race_eth},
                   {"sex", sex},
                   {"credlevel", l.credlevel_values},
                   {"field", l.field_values}};
}

FixedSpec _cf(const Lists& l) {
  return FixedSpec{{"credlevel", l.credlevel_values}, {"field", l.field_values}};
}

// Undergraduate subgroups: family income first, then the seven quintile columns, each listing -1
// and 1 to 5.
SubgroupSpec _ugs(const Lists& l) {
  SubgroupSpec s{{"fam_incm", _simple(l.fam_incm)}};
  for (const char* b : {"secndry_gpa_5", "sat_ovrall_5", "sat_math_5", "sat_read_5", "act_comp_5",
                        "act_math_5", "act_eng_5"})
    s.insert_or_assign(b, _simple(l.quintiles));
  return s;
}

// Adds the admission process after the base set; used for adm_stat and the undergraduate aid
// tasks.
SubgroupSpec _ugs_a(const Lists& l) {
  SubgroupSpec s = _ugs(l);
  s.insert_or_assign("adm_proc", _simple(l.adm_proc));
  return s;
}

// Adds Pell eligibility and parent education after the base set; used only for enr_stat.
SubgroupSpec _ugs_e(const Lists& l) {
  SubgroupSpec s = _ugs(l);
  s.insert_or_assign("pell_elig", _simple(l.pell_elig));
  s.insert_or_assign("parent_ed", _simple(l.parent_ed));
  return s;
}

// Graduate subgroups: three simple score quintiles, nine composite ones and family income last.
SubgroupSpec _grs(const Lists& l) {
  SubgroupSpec s;
  for (const char* b : {"gre_score_5", "lsat_score_5", "mcat_score_5"})
    s.insert_or_assign(b, _simple(l.quintiles));
  // The LSAT and MCAT composites list only the Law or only the Health field, matching the field
  // conditions of their derived columns.
  const ValueList law = text_values({"Law"}), health = text_values({"Health"});
  auto by_field = [&](const ValueList& fields) {
    return _tuples(credlevel_field_bins(l.bins, std::nullopt, fields));
  };
  // by_cred passes no field list; the three credential-level composites get identical values and
  // differ only in subgroup name.
  auto by_cred = [&]() { return _tuples(credlevel_field_bins(l.bins, l.credlevel_values)); };
  auto by_both = [&](const ValueList& fields) {
    return _tuples(credlevel_field_bins(l.bins, l.credlevel_values, fields));
  };
  s.insert_or_assign("gre_field_5", _composite(by_field(l.field_values), {"field"}));
  s.insert_or_assign("lsat_field_5", _composite(by_field(law), {"field"}));
  s.insert_or_assign("mcat_field_5", _composite(by_field(health), {"field"}));
  s.insert_or_assign("gre_credlevel_5", _composite(by_cred(), {"credlevel"}));
  s.insert_or_assign("lsat_credlevel_5", _composite(by_cred(), {"credlevel"}));
  s.insert_or_assign("mcat_credlevel_5", _composite(by_cred(), {"credlevel"}));
  s.insert_or_assign("gre_field_credlevel_5",
                     _composite(by_both(l.field_values), {"field", "credlevel"}));
  s.insert_or_assign("lsat_field_credlevel_5", _composite(by_both(law), {"field", "credlevel"}));
  s.insert_or_assign("mcat_field_credlevel_5", _composite(by_both(health), {"field", "credlevel"}));
  s.insert_or_assign("fam_incm", _simple(l.fam_incm));
  return s;
}

SubgroupSpec _inc(const Lists& l) {
  return SubgroupSpec{{"fam_incm", _simple(l.fam_incm)}};
}

// Adds tasks to one tab, domain by domain.
class TabBuilder {
 public:
  // Indexing the tab here creates its entry as soon as the builder exists, so the tab appears even
  // if no task is ever added.
  TabBuilder(AggregationMap& map, std::string tab) : map_(map), tab_(std::move(tab)) { map_[tab_]; }
  // Registers a domain with no tasks, as UGAdm does for Enrollment and Cost, so the domain still
  // appears under its tab.
  void domain(const std::string& name) { map_[tab_][name]; }
  void add(const std::string& domain, const std::string& variable, AggFunc func,
           const std::optional<FixedSpec>& fixed, const std::optional<SubgroupSpec>& subgroups,
           bool include_zero = false, std::optional<std::string> rename = std::nullopt) {
    AggTaskDef def;
    def.fixed = fixed;
    def.subgroups = subgroups;
    def.include_zero = include_zero;
    def.rename = std::move(rename);
    // The key is variable, tab and function. A second add of the same variable and function in one
    // domain therefore replaces the first definition, while the Count and Mean tasks of gpa_yr1
    // stay separate.
    map_[tab_][domain].insert_or_assign(AggTask{variable, tab_, func}, std::move(def));
  }
  void counts(const std::string& domain, std::initializer_list<const char*> variables) {
    // Plain counts: no fixed dimensions, no subgroups, zeros excluded.
    for (const char* v : variables) add(domain, v, AggFunc::Count, std::nullopt, std::nullopt);
  }

 private:
  AggregationMap& map_;
  std::string tab_;
};

// One row of an aid table: variable, func, include_zero, rename ("" for none).
struct AidTask {
  const char* variable;
  AggFunc func;
  bool include_zero;
  const char* rename;
};

void _add_aid(TabBuilder& t, const std::vector<AidTask>& rows, const FixedSpec& fixed,
              const SubgroupSpec& subgroups) {
  for (const AidTask& a : rows) {
    std::optional<std::string> rename;
    // An empty rename text means no rename, so the output column keeps the variable as its stem.
    if (*a.rename) rename = a.rename;
    // Every aid task goes to the Financial Aid domain, with the same fixed dimensions and
    // subgroups.
    t.add("Financial Aid", a.variable, a.func, fixed, subgroups, a.include_zero, rename);
  }
}

// The aid triples: count of the flag or amount, sum and mean of the amount.
std::vector<AidTask> _aid_triple(const char* count_var, const char* amount_var, bool zero,
                                 const char* rename) {
  // A rename equal to the variable is dropped. For ("totalaid_award_N", "totalaid_award", false,
  // "totalaid_award"), the count keeps the rename and the sum and mean drop it. agg_output_column
  // then gives totalaid_award_count, totalaid_award_sum and totalaid_award_mean. The count never
  // includes zeros; the sum and mean follow `zero`.
  return {{count_var, AggFunc::Count, false, count_var == std::string_view(rename) ? "" : rename},
          {amount_var, AggFunc::Sum, zero, amount_var == std::string_view(rename) ? "" : rename},
          {amount_var, AggFunc::Mean, zero, amount_var == std::string_view(rename) ? "" : rename}};
}

const ValueList& _sex(const DefaultVals& vals, const char* dataset) {
  // The static empty list is returned when the dataset or its sex column is absent. Otherwise the
  // reference points into `vals`, which must outlive its use.
  static const ValueList empty;
  auto it = vals.find(dataset);
  if (it == vals.end()) return empty;
  auto jt = it->second.find("sex");
  return jt == it->second.end() ? empty : jt->second;
}

}  // namespace

DefaultVals default_vals() {
  DefaultVals v;
  // The same two-value list for each of the four cohorts; the enr_ tabs have no entry of their
  // own.
  for (const char* ds : {"UGAdm", "UGComp", "GRAdm", "GRComp"}) v[ds]["sex"] = int_values({0, 1});
  return v;
}

std::string agg_output_column(const AggTask& task, const AggTaskDef& def) {
  // For gpa_yr1 with Mean and no rename this gives gpa_yr1_mean. A rename such as needaid_recd
  // replaces the variable, giving needaid_recd_sum for the sum.
  return def.rename.value_or(task.variable) + "_" + std::string(agg_func_name(task.func));
}

AggregationMap aggregation_map(const BlankStatus& blank_status, const DefaultVals& defaults) {
  DefaultVals vals = defaults;
  // Each fill code is appended after the default values. A dataset or column with no defaults gets
  // a new list holding only its fill codes.
  for (const auto& [dataset, fills] : blank_status)
    for (const auto& [column, code] : fills) vals[dataset][column].push_back(code);

  const Lists l;
  // Both undergraduate admission tabs read UGAdm's sex list, and both graduate admission tabs read
  // GRAdm's. The references stay valid because `vals` lives until the function returns.
  const ValueList& ug_sex = _sex(vals, "UGAdm");
  const ValueList& gr_sex = _sex(vals, "GRAdm");
  AggregationMap map;

  {
    TabBuilder t(map, "UGAdm");
    t.add("Admissions", "applied", AggFunc::Count, _rs(l, ug_sex), _ugs(l));
    t.add("Admissions", "adm_stat", AggFunc::Count, _rs(l, ug_sex), _ugs_a(l));
    t.domain("Enrollment");
    t.domain("Cost");
    t.counts("First_Look",
             {"simp_enr_stat", "first_full", "not_first_full", "not_enr_stat", "not_adm_stat"});
  }
  {
    TabBuilder t(map, "enr_UGAdm");
    const FixedSpec rs = _rs(l, ug_sex);
    const SubgroupSpec ugs = _ugs(l);
    // Only enr_stat gets Pell eligibility and parent education; the course and completion flags
    // use the base subgroups.
    t.add("Enrollment", "enr_stat", AggFunc::Count, rs, _ugs_e(l));
    for (const char* v : {"remed_crs", "not_remed_crs", "conted_crs", "not_conted_crs",
                          "unk_remed_crs", "unk_conted_crs"})
      t.add("Enrollment", v, AggFunc::Count, rs, ugs);
    // Count and mean of first-year GPA are separate tasks keyed by function, both with
    // include_zero set.
    t.add("Academics", "gpa_yr1", AggFunc::Count, rs, ugs, true);
    t.add("Academics", "gpa_yr1", AggFunc::Mean, rs, ugs, true);
    std::vector<AidTask> aid;
    auto append = [&](std::vector<AidTask> more) {
      aid.insert(aid.end(), more.begin(), more.end());
    };
    // The aid columns are derived columns of UGAdm. The _recd_incl variables are renamed to their
    // _recd stems, so their outputs read needaid_recd_count and so on.
    append(_aid_triple("totalaid_award_N", "totalaid_award", false, "totalaid_award"));
    append(_aid_triple("totalaid_recd_N", "totalaid_recd", true, "totalaid_recd"));
    append(_aid_triple("instaid_award_N", "instaid_award", false, "instaid_award"));
    append(_aid_triple("instaid_recd_N", "instaid_recd", true, "instaid_recd"));
    append(_aid_triple("needaid_award", "needaid_award", false, "needaid_award"));
    append(_aid_triple("needaid_recd_incl", "needaid_recd_incl", true, "needaid_recd"));
    append(_aid_triple("notneedaid_award", "notneedaid_award", false, "notneedaid_award"));
    append(_aid_triple("notneedaid_recd_incl", "notneedaid_recd_incl", true, "notneedaid_recd"));
    append(_aid_triple("lclstatfedaid_award", "lclstatfedaid_award", false, "lclstatfedaid_award"));
    append(_aid_triple("lclstatfedaid_recd_incl", "lclstatfedaid_recd_incl", true,
                       "lclstatfedaid_recd"));
    // Aid subgroups include the admission process, unlike the other enrollment tasks.
    _add_aid(t, aid, rs, _ugs_a(l));
    t.add("Cost", "tuit_fees", AggFunc::Mean, rs, std::nullopt);
    for (const char* v : {"revised_grad", "grad_exclude", "adjusted_grad", "comp_100", "comp_150"})
      t.add("Completions", v, AggFunc::Count, rs, ugs);
    t.counts("First_Look", {"not_totalaid_award",
                            "not_instaid_award",
                            "not_needaid_award",
                            "not_notneedaid_award",
                            "not_lclstatfedaid_award",
                            "unk_totalaid_award",
                            "unk_instaid_award",
                            "unk_needaid_award",
                            "unk_notneedaid_award",
                            "unk_lclstatfedaid_award",
                            "not_totalaid_recd",
                            "not_instaid_recd",
                            "not_needaid_recd",
                            "not_notneedaid_recd",
                            "not_lclstatfedaid_recd",
                            "unk_totalaid_recd",
                            "unk_instaid_recd",
                            "unk_needaid_recd",
                            "unk_notneedaid_recd",
                            "unk_lclstatfedaid_recd",
                            "ba_seek",
                            "not_ba_seek",
                            "fa_stat",
                            "not_fa_stat",
                            "unk_fa_stat",
                            "not_comp_100",
                            "unk_comp_100",
                            "not_comp_150",
                            "unk_comp_150"});
  }
  {
    TabBuilder t(map, "UGComp");
    const FixedSpec rs = _rs(l, _sex(vals, "UGComp"));
    t.add("Completions", "completed", AggFunc::Count, rs, std::nullopt);
    t.add("Completions", "comp_gpa", AggFunc::Count, rs, std::nullopt, true);
    t.add("Completions", "comp_gpa", AggFunc::Mean, rs, std::nullopt, true);
  }
  {
    TabBuilder t(map, "GRAdm");
    t.add("Admissions", "applied", AggFunc::Count, _gr4(l, gr_sex), _grs(l));
    t.add("Admissions", "adm_stat", AggFunc::Count, _gr4(l, gr_sex), _grs(l));
    t.counts("First_Look",
             {"simp_enr_stat", "full_time", "not_full_time", "not_enr_stat", "not_adm_stat"});
  }
  {
    TabBuilder t(map, "enr_GRAdm");
    const FixedSpec gr4 = _gr4(l, gr_sex);
    t.add("Enrollment", "enr_stat", AggFunc::Count, gr4, _grs(l));
    std::vector<AidTask> aid;
    auto append = [&](std::vector<AidTask> more) {
      aid.insert(aid.end(), more.begin(), more.end());
    };
    append(_aid_triple("totalaid_award_N", "totalaid_award", false, "totalaid_award"));
    append(_aid_triple("totalaid_recd_N", "totalaid_recd", true, "totalaid_recd"));
    // Here the institutional count variable is instaid_award itself, so the count row drops its
    // rename, and instaid_recd_incl is renamed to instaid_recd.
    append(_aid_triple("instaid_award", "instaid_award", false, "instaid_award"));
    append(_aid_triple("instaid_recd_incl", "instaid_recd_incl", true, "instaid_recd"));
    append(_aid_triple("lclstatfedaid_award", "lclstatfedaid_award", false, "lclstatfedaid_award"));
    append(_aid_triple("lclstatfedaid_recd_incl", "lclstatfedaid_recd_incl", true,
                       "lclstatfedaid_recd"));
    // Graduate aid is broken down by the four fixed dimensions and family income only.
    _add_aid(t, aid, gr4, _inc(l));
    t.add("Academics", "gpa_yr1", AggFunc::Count, _rs(l, gr_sex), std::nullopt, true);
    t.add("Academics", "gpa_yr1", AggFunc::Mean, _rs(l, gr_sex), std::nullopt, true);
    // Cost is broken down by credential level and field alone, with no race or sex.
    t.add("Cost", "tuit_fees", AggFunc::Mean, _cf(l), std::nullopt);
    t.counts("First_Look", {"not_totalaid_award", "not_instaid_award", "not_lclstatfedaid_award",
                            "unk_totalaid_award", "unk_instaid_award", "unk_lclstatfedaid_award",
                            "not_totalaid_recd", "not_instaid_recd", "not_lclstatfedaid_recd",
                            "unk_totalaid_recd", "unk_instaid_recd", "unk_lclstatfedaid_recd"});
  }
  {
    TabBuilder t(map, "GRComp");
    const FixedSpec rs = _rs(l, _sex(vals, "GRComp"));
    // GRComp files its completion tasks under Academics, where UGComp uses Completions.
    t.add("Academics", "completed", AggFunc::Count, rs, std::nullopt);
    t.add("Academics", "comp_gpa", AggFunc::Count, rs, std::nullopt, true);
    t.add("Academics", "comp_gpa", AggFunc::Mean, rs, std::nullopt, true);
  }
  return map;
}

}  // namespace vorn
