/*
 * Holds the tables that shape the merged output: fixed dimensions, key columns, the dataset groups
 * merged per level, score-variable recodes, pruning conditions, extra labels and display names.
 * output_recodes builds the label recodes from a bin map and a codebook. It first flattens the
 * codebook by level, then reads labels through _labels_of, which falls back to an empty mapping.
 * It returns three groups of specs, "UG", "GR" and "ALL", with recode_order 0 for subgroup value
 * labels, 1 for column labels and 2 for subgroup variable names.
 */
#include "constants/output_schema.hpp"

#include "core/status_codes.hpp"

namespace vorn {

const std::vector<std::string> ALL_FIXED_DIMS = {"race_eth", "sex", "field", "credlevel"};

// The fixed dimensions followed by the subgroup pair, which together key an output row.
const std::vector<std::string> KEY_COLS = {
    "race_eth", "sex", "field", "credlevel", "subgroup_variable", "subgroup_value"};

// Each level lists the three analysis datasets of lookups_schema that are merged into it.
const MergeMap MERGE_MAP = {
    {"UG", {"UGAdm", "enr_UGAdm", "UGComp"}},
    {"GR", {"GRAdm", "enr_GRAdm", "GRComp"}},
};

namespace {

// Maps each of the four variants of each score to the plain _score_5 name, giving 12 entries. For
// example, "gre_field_credlevel_5" maps to "gre_score_5", and "gre_score_5" maps to itself.
OrderedMap<std::string, std::string> _score_variant_recodes() {
  OrderedMap<std::string, std::string> out;
  for (const char* score : {"gre", "lsat", "mcat"}) {
    const std::string s(score);
    for (const char* variant : {"_score_5", "_field_5", "_credlevel_5", "_field_credlevel_5"})
      out.insert_or_assign(s + variant, s + "_score_5");
  }
  return out;
}

// For agg_data, each score variable is tied to the values the other dimensions must hold. Plain
// _score_5 rows need both credlevel and field to be "Overall". _field_5 rows constrain only
// credlevel, and _credlevel_5 rows only field. _field_credlevel_5 variables get no entry.
PruneConditions _conditions() {
  const Value overall("Overall");
  OrderedMap<std::string, FilterMap> agg_by_value;
  for (const char* score : {"gre", "lsat", "mcat"})
    agg_by_value.insert_or_assign(std::string(score) + "_score_5",
                                  FilterMap{{"credlevel", {overall}}, {"field", {overall}}});
  for (const char* score : {"gre", "lsat", "mcat"})
    agg_by_value.insert_or_assign(std::string(score) + "_field_5",
                                  FilterMap{{"credlevel", {overall}}});
  for (const char* score : {"gre", "lsat", "mcat"})
    agg_by_value.insert_or_assign(std::string(score) + "_credlevel_5",
                                  FilterMap{{"field", {overall}}});

  // For quant_data only two score variables are constrained, each to a single field value.
  OrderedMap<std::string, FilterMap> quant_by_value = {
      {"lsat_score_5", FilterMap{{"field", {Value("Law")}}}},
      {"mcat_score_5", FilterMap{{"field", {Value("Health")}}}},
  };
  PruneConditions out;
  out["agg_data"].insert_or_assign("subgroup_variable", agg_by_value);
  out["quant_data"].insert_or_assign("subgroup_variable", quant_by_value);
  return out;
}

// Column -> labels of every cohort of one level, the first cohort's map winning.
using FlatCodebook = OrderedMap<std::string, ValueMapping>;

// Groups cohorts by the first two characters of their name, so "UGAdm" and "UGComp" both fall
// under "UG". When several cohorts define the same column, the first one met keeps its labels and
// later ones are skipped.
OrderedMap<std::string, FlatCodebook> _flat_codebook(const Codebook& codebook) {
  OrderedMap<std::string, FlatCodebook> out;
  for (const auto& [cohort, columns] : codebook) {
    FlatCodebook& flat = out[cohort.substr(0, 2)];
    for (const auto& [column, value_set] : columns)
      if (!flat.contains(column)) flat.insert_or_assign(column, value_set.labels);
  }
  return out;
}

// A missing level or column returns the static empty mapping instead of failing, so that recode
// simply has no labels.
const ValueMapping& _labels_of(const OrderedMap<std::string, FlatCodebook>& flat,
                               const std::string& level, const std::string& column) {
  static const ValueMapping empty;
  auto lv = flat.find(level);
  if (lv == flat.end()) return empty;
  auto col = lv->second.find(column);
  return col == lv->second.end() ? empty : col->second;
}

// Adds every bin target of `bin_map` -> cohort -> "DEFAULT" as a condition of `rules`.
void _add_bin_labels(const BinMap& bin_map, const std::string& cohort,
                     OrderedMap<Value, ValueMapping>& rules) {
  // A cohort missing from the bin map, or one without a "DEFAULT" entry, adds nothing.
  auto c = bin_map.find(cohort);
  if (c == bin_map.end()) return;
  auto d = c->second.find("DEFAULT");
  if (d == c->second.end()) return;
  // insert_or_assign means a bin target with the same name as an earlier rule replaces that rule's
  // labels.
  for (const auto& [target, labels] : d->second) rules.insert_or_assign(Value(target), labels);
}

}  // namespace

const KeyRecodes KEY_RECODES = {{"subgroup_variable", _score_variant_recodes()}};

// Built during static initialisation from _conditions alone, with no dependence on other globals
// in this file.
const PruneConditions CONDITIONS = _conditions();

// Adds one label to the sex column for the not-provided code defined in the status codes header.
const OrderedMap<std::string, ValueMapping> EXTEND_RECODES = {
    {"sex", ValueMapping{{Value(SEX_NOT_PROVIDED_CODE), "Not provided"}}}};

const ValueMapping SUBGROUP_VARIABLE_NAMES = {
    {Value("adm_proc"), "Admissions process used"},
    {Value("fam_incm"), "Family income band"},
    {Value("sat_math_5"), "SAT Math score quintiles"},
    {Value("sat_read_5"), "SAT Reading and Writing score quintiles"},
    {Value("sat_ovrall_5"), "SAT overall score quintiles"},
    {Value("act_math_5"), "ACT Math score quintiles"},
    {Value("act_eng_5"), "ACT English score quintiles"},
    {Value("act_comp_5"), "ACT Composite score quintiles"},
    {Value("secndry_gpa_5"), "Unweighted secondary school GPA quintiles"},
    {Value("pell_elig"), "Pell grant eligibility"},
    {Value("parent_ed"), "Parental college attainment"},
    {Value("gre_score_5"), "GRE score quintiles"},
    {Value("gre_field_5"), "GRE score quintiles (by field)"},
    {Value("gre_credlevel_5"), "GRE score quintiles (by certification level)"},
    {Value("gre_field_credlevel_5"), "GRE score quintiles (by field and certification level)"},
    {Value("lsat_score_5"), "LSAT score quintiles"},
    {Value("lsat_field_5"), "LSAT score quintiles (by field)"},
    {Value("lsat_credlevel_5"), "LSAT score quintiles (by certification level)"},
    {Value("lsat_field_credlevel_5"), "LSAT score quintiles (by field and certification level)"},
    {Value("mcat_score_5"), "MCAT score quintiles"},
    {Value("mcat_field_5"), "MCAT score quintiles (by field)"},
    {Value("mcat_credlevel_5"), "MCAT score quintiles (by certification level)"},
    {Value("mcat_field_credlevel_5"), "MCAT score quintiles (by field and certification level)"},
};

// Fixed credlevel code names, used for GR in place of codebook labels.
const ValueMapping GR_CREDLEVEL_NAMES = {
    {Value(68), "Graduate certificate"},
    {Value(7), "Master's degree"},
    {Value(17), "Doctor's degree - research/scholarship"},
    {Value(18), "Doctor's degree - professional practice"},
    {Value(19), "Doctor's degree - other"},
};

// Builds the recode table from the bin map and the flattened codebook.
RecodeMap output_recodes(const BinMap& bin_map, const Codebook& codebook) {
  const auto flat = _flat_codebook(codebook);
  RecodeMap out;

  // The contingent recode fills subgroup_value_label from the row's subgroup_variable, choosing
  // the label mapping that matches that variable's name.
  RecodeSpec ug_labels;
  ug_labels.recode_order = 0;
  ug_labels.type = RecodeType::Contingent;
  ug_labels.target_col = "subgroup_value_label";
  ug_labels.fall_back = "subgroup_value";
  auto& ug_rules = ug_labels.contingent_rules["subgroup_variable"];
  // Codebook labels go in first and the DEFAULT bin labels are added after them, so a bin target
  // that shares one of these four names replaces its codebook labels.
  for (const char* col : {"pell_elig", "parent_ed", "adm_proc", "fam_incm"})
    ug_rules.insert_or_assign(Value(col), _labels_of(flat, "UG", col));
  _add_bin_labels(bin_map, "UGAdm", ug_rules);

  RecodeSpec ug_columns;
  ug_columns.recode_order = 1;
  ug_columns.type = RecodeType::Column;
  // Order 1 labels race_eth and sex in place, after the subgroup labels of order 0.
  for (const char* col : {"race_eth", "sex"})
    ug_columns.column_rules.insert_or_assign(col, _labels_of(flat, "UG", col));
  out.insert_or_assign("UG", {ug_labels, ug_columns});

  RecodeSpec gr_labels;
  gr_labels.recode_order = 0;
  gr_labels.type = RecodeType::Contingent;
  gr_labels.target_col = "subgroup_value_label";
  gr_labels.fall_back = "subgroup_value_label";
  auto& gr_rules = gr_labels.contingent_rules["subgroup_variable"];
  // At the graduate level, only fam_incm takes its subgroup labels from the codebook. The rest
  // come from the GRAdm bins.
  gr_rules.insert_or_assign(Value("fam_incm"), _labels_of(flat, "GR", "fam_incm"));
  _add_bin_labels(bin_map, "GRAdm", gr_rules);

  RecodeSpec gr_columns;
  gr_columns.recode_order = 1;
  gr_columns.type = RecodeType::Column;
  for (const char* col : {"race_eth", "sex"})
    gr_columns.column_rules.insert_or_assign(col, _labels_of(flat, "GR", col));
  // credlevel labels come from the fixed table above, not from the codebook.
  gr_columns.column_rules.insert_or_assign("credlevel", GR_CREDLEVEL_NAMES);
  out.insert_or_assign("GR", {gr_labels, gr_columns});

  // Order 2 runs last. It turns subgroup_variable codes into display names for both levels.
  RecodeSpec all_names;
  all_names.recode_order = 2;
  all_names.type = RecodeType::Column;
  all_names.column_rules.insert_or_assign("subgroup_variable", SUBGROUP_VARIABLE_NAMES);
  out.insert_or_assign("ALL", {all_names});
  return out;
}

}  // namespace vorn
