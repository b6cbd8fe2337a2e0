// Building blocks of the review tab specifications: the filter sets, order bundles and the
// few table shapes that the tabs repeat.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "constants/review_report/index_spex.hpp"
#include "constants/review_report/report_types.hpp"

namespace vorn::review_spec {

using Filters = std::vector<std::pair<std::string, std::optional<std::vector<Value>>>>;
using Cols = std::vector<std::pair<std::string, std::string>>;
using Labels = std::vector<Value>;

Labels labels(std::initializer_list<const char*> texts);

// "any" is nullopt; a set without `subgroup_value` entry leaves that column out entirely.
struct FilterSet {
  std::optional<Labels> race_eth, sex, field, credlevel, subgroup_variable, subgroup_value;
  bool has_subgroup_value = true;
};
Filters filters(const std::string& level, const FilterSet& f);

FilterSet overall_row();
FilterSet by_race();
FilterSet by_sex();
FilterSet by_credlevel();
FilterSet by_field();
FilterSet race_sex(bool with_subgroup_value = true);
FilterSet field_credlevel(bool with_subgroup_value = true);
FilterSet subgroup_rows(const Labels& variables);
FilterSet race_sex_rows(const std::string& variable);
FilterSet field_credlevel_rows(const Labels& variables);

const Labels& sex_columns();
ColumnOrder level_order(int level, const Labels& seq);
ColumnOrder bin_pair(int level);

EnforceMin quintile_rule(const std::string& msg,
                         const std::string& column = "subgroup_value_label");

// A category table: the column headed `index_name` gives the row labels, in `order`.
TableSpec category_table(const std::string& description, Filters f, Cols tab_cols,
                         const std::string& index_name, const CategoryOrder& order);

// A single-row table turned on its side: each source column becomes a labelled row.
TableSpec single_row_table(const std::string& description, Filters f, const std::string& header,
                           Cols rows, const CategoryOrder& order);

// An aid table: counts and the mean of aid kind `kind` side by side.
// The applicant counts both admissions frequency tabs open with (race/ethnicity, sex, admission
// status), added to `tab` in that order for the level's rows.
void add_applicant_counts(TabSpec& tab, const std::string& level, const IndexSpex& spex);

// Admitted students by enrollment status, for the level's rows.
TableSpec admitted_by_enrollment(const std::string& level, const IndexSpex& spex);

TableSpec aid_table(const std::string& description, const std::string& level,
                    const std::string& kind, const std::string& count_header,
                    const std::string& mean_header, const IndexSpex& spex);

// A pivot with rows from `index` in `row_order`.
TableSpec pivot_table(const std::string& description, Filters f, Cols tab_cols,
                      const std::string& index, std::vector<std::string> columns, PivotValues kind,
                      std::vector<std::string> values, std::vector<ColumnOrder> column_order,
                      const CategoryOrder& row_order);

}  // namespace vorn::review_spec
