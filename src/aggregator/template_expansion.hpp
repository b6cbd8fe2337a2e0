// The template rows of a count task: every breakdown that the task table promises, listed before
// any student row is read.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aggregator/agg_rule.hpp"
#include "constants/aggregation_map.hpp"
#include "core/status_codes.hpp"
#include "core/value.hpp"

namespace vorn {

inline constexpr size_t MAX_FIXED_DIMS = 8;

// ---- object form of the expansion: the rows as values, for the unit tests that check the
// engine against it; the program itself uses the index form below ----
namespace detail {

// A promised row: dataset, the dimensions in the order of all_fixed_dims (-101 where not
// assigned), subgroup name, value and label (-101 where there is no subgroup).
struct TemplateRow {
  Value dataset;
  std::array<Value, MAX_FIXED_DIMS> dims;
  Value subgroup_variable;
  Value subgroup_value;
  Value subgroup_value_label;
};

using FixedAssign = std::vector<std::pair<std::string, Value>>;

TemplateRow build_row(const Value& dataset_label, const FixedAssign& fixed_assign,
                      const std::vector<std::string>& all_fixed_dims,
                      const std::optional<std::string>& subgroup_var, const Value& subgroup_value,
                      const Value& subgroup_label);

std::vector<TemplateRow> expand_simple_subgroup(const std::string& tab,
                                                const std::string& subgroup_name,
                                                const ValueList& values,
                                                const FixedSpec& fixed_spec,
                                                const std::vector<std::string>& all_fixed_dims);

// Throws std::runtime_error when a constraint is not a fixed dimension of the task.
std::vector<TemplateRow> expand_composite_subgroup(const std::string& tab,
                                                   const std::string& subgroup_name,
                                                   const ValueList& values,
                                                   const FixedSpec& fixed_spec,
                                                   const std::vector<std::string>& all_fixed_dims,
                                                   const std::vector<std::string>& constraints);

std::vector<TemplateRow> expand_fixed_only_rows(const std::string& tab, const FixedSpec& fixed_spec,
                                                const std::vector<std::string>& all_fixed_dims);

// Every template row of one task, in order: subgroups, fixed-only rows, the overall row.
std::vector<TemplateRow> expand_task_template(const AggRule& rule,
                                              const std::vector<std::string>& all_fixed_dims);

}  // namespace detail

// ---- index form of the expansion, shared by the functions above and the engine ----

// The non-empty subsets of m positions: by size, then in combination order.
std::vector<std::vector<int>> nonempty_subsets(int m);

// Marks an assigned position whose value is element k of the current subgroup value's tuple.
inline constexpr int enforced_code(int k) {
  return -2 - k;
}
inline constexpr int enforced_element(int code) {
  return -2 - code;
}

// What one template row assigns, by position in the task's fixed spec: -1 (not assigned), an
// index into the listed values, or enforced_code(k).
struct RowShape {
  const int* assign;  // one entry per fixed dimension of the task
  int subgroup;       // position in the subgroup spec; -1 fixed-only row; -2 the overall row
  int value;          // index into the subgroup's values, -1 when none
};

// Calls `visit(const RowShape&)` for each template row of a task, in order. Throws
// std::runtime_error for a composite constraint that is not a fixed dimension.
template <class Visit>
void visit_template(const FixedSpec& fixed, const SubgroupSpec& subgroups, Visit&& visit);

// The subgroup value and label a simple or composite value gives: element 0 and the tuple for a
// tuple, the value twice otherwise.
std::pair<Value, Value> subgroup_value_and_label(const Value& v);

namespace detail {
// The positions in `fixed` of a composite subgroup's constraints; throws std::runtime_error for
// one that is not a fixed dimension.
void check_constraints(const std::string& subgroup_name, const FixedSpec& fixed,
                       const std::vector<std::string>& constraints, std::vector<int>& positions);
}  // namespace detail

template <class Visit>
void visit_template(const FixedSpec& fixed, const SubgroupSpec& subgroups, Visit&& visit) {
  const int m = static_cast<int>(fixed.size());
  std::vector<std::vector<int>> subsets = nonempty_subsets(m);
  std::vector<const ValueList*> lists;
  for (const auto& kv : fixed) lists.push_back(&kv.second);
  std::vector<int> assign(static_cast<size_t>(m), -1);
  std::vector<int> choice;

  // Every combination of the subset, first position slowest; `fixed_code[p]` >= -1 means only
  // that code for position p (an enforced value), otherwise the listed values.
  auto for_combos = [&](const std::vector<int>& subset, const std::vector<int>& only, auto&& emit) {
    std::fill(assign.begin(), assign.end(), -1);
    size_t n = subset.size();
    choice.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      int p = subset[i];
      if (only[p] != -1) continue;
      if (lists[p]->empty()) return;
    }
    while (true) {
      for (size_t i = 0; i < n; ++i) {
        int p = subset[i];
        assign[p] = only[p] != -1 ? only[p] : choice[i];
      }
      emit();
      size_t i = n;
      while (i > 0) {
        --i;
        int p = subset[i];
        if (only[p] == -1 && ++choice[i] < static_cast<int>(lists[p]->size())) break;
        choice[i] = 0;
        if (i == 0) return;
      }
      if (n == 0) return;
    }
  };

  std::vector<int> free_only(static_cast<size_t>(m), -1);
  int si = 0;
  for (const auto& [name, def] : subgroups) {
    const int nv = static_cast<int>(def.values.size());
    if (def.composite && !def.constraints.empty()) {
      std::vector<int> cpos;
      detail::check_constraints(name, fixed, def.constraints, cpos);
      std::vector<int> only(static_cast<size_t>(m), -1);
      for (size_t k = 0; k < cpos.size(); ++k)
        only[cpos[k]] = enforced_code(static_cast<int>(k) + 1);
      std::vector<const std::vector<int>*> valid;
      for (const auto& s : subsets) {
        bool all = true;
        for (int c : cpos) all = all && std::find(s.begin(), s.end(), c) != s.end();
        if (all) valid.push_back(&s);
      }
      for (int j = 0; j < nv; ++j) {
        std::fill(assign.begin(), assign.end(), -1);
        for (int c : cpos) assign[c] = only[c];
        visit(RowShape{assign.data(), si, j});
        for (const auto* s : valid)
          for_combos(*s, only, [&] { visit(RowShape{assign.data(), si, j}); });
      }
    } else {
      std::fill(assign.begin(), assign.end(), -1);
      for (int j = 0; j < nv; ++j) visit(RowShape{assign.data(), si, j});
      for (const auto& s : subsets)
        for_combos(s, free_only, [&] {
          for (int j = 0; j < nv; ++j) visit(RowShape{assign.data(), si, j});
        });
    }
    ++si;
  }
  for (const auto& s : subsets)
    for_combos(s, free_only, [&] { visit(RowShape{assign.data(), -1, -1}); });
  std::fill(assign.begin(), assign.end(), -1);
  visit(RowShape{assign.data(), -2, -1});
}

}  // namespace vorn
