/*
 * Turns the row shapes that visit_template reports for a task into value rows, and holds the
 * helpers that the index form shares. Resolver maps each shape to a TemplateRow through build_row:
 * listed values are read by code, and enforced values come from the current subgroup's tuple. The
 * expand_ functions walk the whole template and keep one kind of row by subgroup position.
 * Resolver holds only references, so the specs and dimension names must outlive it, which holds
 * because it lives within a single call.
 */
#include "aggregator/template_expansion.hpp"

#include <stdexcept>

namespace vorn {

// Lexicographic combinations of each size, advancing the rightmost index that can still grow. For
// m = 3 this gives {0}, {1}, {2}, {0,1}, {0,2}, {1,2}, {0,1,2}, which is 2^m - 1 subsets; m of
// zero or less gives none.
std::vector<std::vector<int>> nonempty_subsets(int m) {
  std::vector<std::vector<int>> out;
  for (int size = 1; size <= m; ++size) {
    std::vector<int> idx(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) idx[i] = i;
    while (true) {
      out.push_back(idx);
      int i = size - 1;
      while (i >= 0 && idx[i] == m - size + i) --i;
      if (i < 0) break;
      ++idx[i];
      for (int j = i + 1; j < size; ++j) idx[j] = idx[j - 1] + 1;
    }
  }
  return out;
}

std::pair<Value, Value> subgroup_value_and_label(const Value& v) {
  if (v.is_tuple()) return {extract_subgroup_bin(v), v};
  return {v, v};
}

namespace detail {

void check_constraints(const std::string& subgroup_name, const FixedSpec& fixed,
                       const std::vector<std::string>& constraints, std::vector<int>& positions) {
  positions.clear();
  for (const std::string& c : constraints) {
    int pos = -1, i = 0;
    for (const auto& kv : fixed) {
      // There is no break, so a name that occurs twice in the fixed spec resolves to its last
      // position.
      if (kv.first == c) pos = i;
      ++i;
    }
    if (pos < 0)
      throw std::runtime_error("Composite subgroup " + subgroup_name + " constraint " + c +
                               " missing in fixed_spec");
    positions.push_back(pos);
  }
}

TemplateRow build_row(const Value& dataset_label, const FixedAssign& fixed_assign,
                      const std::vector<std::string>& all_fixed_dims,
                      const std::optional<std::string>& subgroup_var, const Value& subgroup_value,
                      const Value& subgroup_label) {
  // dims is an array of MAX_FIXED_DIMS entries, so more names would index past its end.
  if (all_fixed_dims.size() > MAX_FIXED_DIMS)
    throw std::invalid_argument("too many fixed dimensions");
  TemplateRow row;
  row.dataset = dataset_label;
  for (size_t d = 0; d < all_fixed_dims.size(); ++d) {
    // Each dimension starts as the overall code and the last assignment with its name replaces it;
    // assignments naming no listed dimension are dropped.
    row.dims[d] = Value(OVERALL_CODE);
    for (const auto& [name, value] : fixed_assign)
      if (name == all_fixed_dims[d]) row.dims[d] = value;
  }
  row.subgroup_variable = subgroup_var ? Value(*subgroup_var) : Value(OVERALL_CODE);
  row.subgroup_value = subgroup_value;
  row.subgroup_value_label = subgroup_label;
  return row;
}

namespace {

// Turns visited row shapes of one task into template rows.
class Resolver {
 public:
  Resolver(const std::string& tab, const std::string& dataset_name, const FixedSpec& fixed,
           const SubgroupSpec& subgroups, const std::vector<std::string>& all_fixed_dims)
      : tab_(tab),
        dataset_name_(dataset_name),
        fixed_(fixed),
        subgroups_(subgroups),
        dims_(all_fixed_dims) {}

  TemplateRow operator()(const RowShape& s) const {
    const Value overall(OVERALL_CODE);
    // Only the overall row is labelled with the dataset name rather than the tab, and it assigns
    // nothing.
    if (s.subgroup == -2)
      return build_row(Value(dataset_name_), {}, dims_, std::nullopt, overall, overall);
    const Value* tuple_value = nullptr;
    // Enforced codes come only from composite subgroup shapes, so fixed-only rows never
    // dereference the null tuple pointer.
    if (s.subgroup >= 0) tuple_value = &subgroups_.begin()[s.subgroup].second.values[s.value];
    FixedAssign assign;
    int p = 0;
    for (const auto& [name, values] : fixed_) {
      int code = s.assign[p++];
      if (code == -1) continue;
      if (code >= 0) {
        assign.emplace_back(name, values[code]);
      } else {
        const auto& parts = tuple_value->as_tuple();
        size_t k = static_cast<size_t>(enforced_element(code));
        // visit_template enforces elements from 1 upward, because element 0 is the subgroup value.
        // An element past the tuple's end gives an empty Value.
        assign.emplace_back(name, k < parts.size() ? Value(parts[k]) : Value());
      }
    }
    if (s.subgroup < 0)
      return build_row(Value(tab_), assign, dims_, std::nullopt, overall, overall);
    auto [value, label] = subgroup_value_and_label(*tuple_value);
    return build_row(Value(tab_), assign, dims_, subgroups_.begin()[s.subgroup].first, value,
                     label);
  }

 private:
  const std::string& tab_;
  const std::string& dataset_name_;
  const FixedSpec& fixed_;
  const SubgroupSpec& subgroups_;
  const std::vector<std::string>& dims_;
};

std::vector<TemplateRow> _rows_of(const std::string& tab, const FixedSpec& fixed,
                                  const SubgroupSpec& subgroups,
                                  const std::vector<std::string>& all_fixed_dims, int which) {
  std::vector<TemplateRow> rows;
  // The tab is passed as the dataset name as well. Only the overall row would use it, and `which`
  // (0 or -1) never selects that row.
  Resolver resolve(tab, tab, fixed, subgroups, all_fixed_dims);
  visit_template(fixed, subgroups, [&](const RowShape& s) {
    // The full template is walked and then filtered, so constraint errors are thrown even when the
    // rows they concern are not kept.
    if (s.subgroup == which) rows.push_back(resolve(s));
  });
  return rows;
}

}  // namespace

std::vector<TemplateRow> expand_simple_subgroup(const std::string& tab,
                                                const std::string& subgroup_name,
                                                const ValueList& values,
                                                const FixedSpec& fixed_spec,
                                                const std::vector<std::string>& all_fixed_dims) {
  SubgroupSpec one{{subgroup_name, SubgroupDef{values, false, {}}}};
  return _rows_of(tab, fixed_spec, one, all_fixed_dims, 0);
}

std::vector<TemplateRow> expand_composite_subgroup(const std::string& tab,
                                                   const std::string& subgroup_name,
                                                   const ValueList& values,
                                                   const FixedSpec& fixed_spec,
                                                   const std::vector<std::string>& all_fixed_dims,
                                                   const std::vector<std::string>& constraints) {
  SubgroupSpec one{{subgroup_name, SubgroupDef{values, true, constraints}}};
  return _rows_of(tab, fixed_spec, one, all_fixed_dims, 0);
}

std::vector<TemplateRow> expand_fixed_only_rows(const std::string& tab, const FixedSpec& fixed_spec,
                                                const std::vector<std::string>& all_fixed_dims) {
  // With no subgroups, position -1 keeps one row per value combination of each non-empty subset of
  // the fixed dimensions.
  return _rows_of(tab, fixed_spec, SubgroupSpec{}, all_fixed_dims, -1);
}

std::vector<TemplateRow> expand_task_template(const AggRule& rule,
                                              const std::vector<std::string>& all_fixed_dims) {
  std::vector<TemplateRow> rows;
  Resolver resolve(rule.tab, rule.dataset_name, rule.fixed_spec, rule.subgroup_spec,
                   all_fixed_dims);
  // Every shape is kept here, including the overall row labelled with rule.dataset_name.
  visit_template(rule.fixed_spec, rule.subgroup_spec,
                 [&](const RowShape& s) { rows.push_back(resolve(s)); });
  return rows;
}

}  // namespace detail
}  // namespace vorn
