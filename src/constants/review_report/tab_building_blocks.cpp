/*
 * Provides the pieces the review tab builders repeat: filter sets, the filters function that turns
 * one into a TableSpec's filter list, column-order entries, the quintile eligibility rule, and
 * factories for the recurring table shapes. A FilterSet starts from overall_row, with each
 * grouping column pinned to "Overall", and a variant frees the columns it groups by, setting them
 * to nullopt. Factories take row order and rename from an index_spex CategoryOrder, so row labels
 * written here must match those labels.
 */
#include "constants/review_report/tab_building_blocks.hpp"

namespace vorn::review_spec {

namespace {

const Labels& _overall() {
  static const Labels OVERALL = labels({"Overall"});
  return OVERALL;
}

}  // namespace

Labels labels(std::initializer_list<const char*> texts) {
  Labels out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

Filters filters(const std::string& level, const FilterSet& f) {
  // The list always holds these six entries in this order, with the level pinned to the one label
  // given. subgroup_value is appended only when has_subgroup_value is set.
  Filters out = {{"level", Labels{Value(level)}},
                 {"race_eth", f.race_eth},
                 {"sex", f.sex},
                 {"field", f.field},
                 {"credlevel", f.credlevel},
                 {"subgroup_variable", f.subgroup_variable}};
  if (f.has_subgroup_value) out.emplace_back("subgroup_value", f.subgroup_value);
  return out;
}

FilterSet overall_row() {
  // Aggregate order is race_eth, sex, field, credlevel, subgroup_variable, subgroup_value, then
  // has_subgroup_value; all six filters are pinned to "Overall".
  return {_overall(), _overall(), _overall(), _overall(), _overall(), _overall(), true};
}

FilterSet by_race() {
  FilterSet f = overall_row();
  f.race_eth.reset();
  return f;
}

FilterSet by_sex() {
  FilterSet f = overall_row();
  f.sex.reset();
  return f;
}

FilterSet by_credlevel() {
  FilterSet f = overall_row();
  f.credlevel.reset();
  return f;
}

FilterSet by_field() {
  FilterSet f = overall_row();
  f.field.reset();
  return f;
}

FilterSet race_sex(bool with_subgroup_value) {
  FilterSet f = overall_row();
  f.race_eth.reset();
  f.sex.reset();
  // With false, filters leaves the subgroup_value entry out of the list entirely rather than
  // adding it as nullopt.
  f.has_subgroup_value = with_subgroup_value;
  return f;
}

FilterSet field_credlevel(bool with_subgroup_value) {
  FilterSet f = overall_row();
  f.field.reset();
  f.credlevel.reset();
  f.has_subgroup_value = with_subgroup_value;
  return f;
}

FilterSet subgroup_rows(const Labels& variables) {
  FilterSet f = overall_row();
  // Rows of the listed variables pass with any subgroup_value, while race, sex, field and
  // credlevel stay pinned to "Overall".
  f.subgroup_variable = variables;
  f.subgroup_value.reset();
  return f;
}

FilterSet race_sex_rows(const std::string& variable) {
  FilterSet f = race_sex();
  f.subgroup_variable = Labels{Value(variable)};
  f.subgroup_value.reset();
  return f;
}

FilterSet field_credlevel_rows(const Labels& variables) {
  FilterSet f = field_credlevel();
  f.subgroup_variable = variables;
  f.subgroup_value.reset();
  return f;
}

const Labels& sex_columns() {
  // The reading order here is Male, Female, Not provided, Overall, unlike the sex category order,
  // which starts Overall, Female, Male.
  static const Labels SEX_COLUMNS = labels({"Male", "Female", "Not provided", "Overall"});
  return SEX_COLUMNS;
}

ColumnOrder level_order(int level, const Labels& seq) {
  return {level, seq, std::nullopt};
}

ColumnOrder bin_pair(int level) {
  // Has no label list; the pair names the column to sort by and the column whose texts become this
  // level's labels.
  return {level,
          {},
          std::make_pair(std::string("subgroup_value"), std::string("subgroup_value_label"))};
}

EnforceMin quintile_rule(const std::string& msg, const std::string& column) {
  // Requires at least 5 distinct values, not counting "Unknown". For example, bins Unknown and
  // Quintile 1 to 4 give only 4, so the table fails the rule.
  return {column, 5, labels({"Unknown"}), msg};
}

TableSpec category_table(const std::string& description, Filters f, Cols tab_cols,
                         const std::string& index_name, const CategoryOrder& order) {
  TableSpec t;
  t.description = description;
  t.type = ReportTableType::Excerpt;
  t.filters = std::move(f);
  t.tab_cols = std::move(tab_cols);
  t.index_params = IndexParams{index_name, order.order, order.rename};
  return t;
}

TableSpec single_row_table(const std::string& description, Filters f, const std::string& header,
                           Cols rows, const CategoryOrder& order) {
  TableSpec t;
  t.description = description;
  t.type = ReportTableType::Excerpt;
  t.filters = std::move(f);
  t.tab_cols = std::move(rows);
  t.transpose = true;
  // After transposing, the single excerpt row becomes column 0, headed `header`; each source
  // column in `rows` becomes a row labelled with its header text.
  t.columns = {{Value::integer(0), header}};
  // Has no index name and no rename: the row labels are the tab_cols headers themselves, so they
  // must already match the order's labels, e.g. Overall, Admitted, Not admitted.
  t.index_params = IndexParams{"", order.order, {}};
  return t;
}

void add_applicant_counts(TabSpec& tab, const std::string& level, const IndexSpex& spex) {
  tab["race_eth"] =
      category_table("Count of Applicants by Race/Ethnicity", filters(level, by_race()),
                     {{"race_eth", "Race/ethnicity"}, {"applied_count", "Applicants"}},
                     "Race/ethnicity", spex.at("race_eth"));
  tab["sex"] =
      category_table("Count of Applicants by Sex", filters(level, by_sex()),
                     {{"sex", "Sex"}, {"applied_count", "Applicants"}}, "Sex", spex.at("sex"));
  tab["adm_stat"] = single_row_table("Count of Applicants by Admission Status",
                                     filters(level, overall_row()), "Applicants",
                                     {{"applied_count", "Overall"},
                                      {"adm_stat_count", "Admitted"},
                                      {"not_adm_stat_count", "Not admitted"}},
                                     spex.at("adm_stat"));
}

TableSpec admitted_by_enrollment(const std::string& level, const IndexSpex& spex) {
  return single_row_table("Count of Admitted Students by Enrollment Status",
                          filters(level, overall_row()), "Admitted",
                          {{"adm_stat_count", "Overall"},
                           {"simp_enr_stat_count", "Enrolled"},
                           {"not_enr_stat_count", "Not enrolled"}},
                          spex.at("enr_stat"));
}

TableSpec aid_table(const std::string& description, const std::string& level,
                    const std::string& kind, const std::string& count_header,
                    const std::string& mean_header, const IndexSpex& spex) {
  const CategoryOrder& order = spex.at(kind);
  // Positions 1 and 2 of the order give the yes and no labels. An order shorter than three labels
  // makes vector::at throw std::out_of_range.
  const std::string yes = order.order.at(1).as_text();
  const std::string no = order.order.at(2).as_text();
  TableSpec t;
  t.description = description;
  t.type = ReportTableType::Excerpt;
  t.filters = filters(level, overall_row());
  // For kind "needaid_award", both needaid_award_count and needaid_award_mean become the "Awarded
  // need-based institutional grant aid" row, while the not_ and unk_ columns give the no and
  // Unknown rows.
  t.tab_cols = {{"enr_stat_count", "Overall"},
                {kind + "_count", yes},
                {"not_" + kind + "_count", no},
                {"unk_" + kind + "_count", "Unknown"},
                {kind + "_mean", yes}};
  t.transpose = true;
  t.pivot_excerpt = true;
  // Source columns whose names contain "_count" go under count_header, and those containing
  // "_mean" go under mean_header, so the shared yes row gets both a count and a mean.
  t.columns = {{Value("_count"), count_header}, {Value("_mean"), mean_header}};
  t.column_order = {level_order(0, labels({count_header.c_str(), mean_header.c_str()}))};
  t.index_params = IndexParams{"", order.order, {}};
  return t;
}

TableSpec pivot_table(const std::string& description, Filters f, Cols tab_cols,
                      const std::string& index, std::vector<std::string> columns, PivotValues kind,
                      std::vector<std::string> values, std::vector<ColumnOrder> column_order,
                      const CategoryOrder& row_order) {
  TableSpec t;
  t.description = description;
  t.type = ReportTableType::Pivot;
  t.filters = std::move(f);
  t.tab_cols = std::move(tab_cols);
  // The same index column names both the pivot rows and the index_params entry, so row_order and
  // its rename apply to the pivoted rows.
  t.pivot_columns = PivotSpec{index, std::move(columns), kind, std::move(values)};
  t.column_order = std::move(column_order);
  t.index_params = IndexParams{index, row_order.order, row_order.rename};
  return t;
}

}  // namespace vorn::review_spec
