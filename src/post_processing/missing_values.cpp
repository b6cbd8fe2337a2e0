#include "post_processing/missing_values.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cctype>

namespace vorn {
namespace {

void _erase_all(std::string& s, const std::string& piece) {
  for (size_t p; (p = s.find(piece)) != std::string::npos;) s.erase(p, piece.size());
}

bool _contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool _ends_with(const std::string& s, const char* suffix) {
  const std::string_view suf(suffix);
  return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}

// The code written into a missing cell, in the column's number form.
Value _code(const Column& c, int code) {
  return c.dtype == Dtype::Real ? Value::real(code) : Value(code);
}

void _fill(Column& c, size_t row, int code) {
  if (c[row].is_missing()) c[row] = _code(c, code);
}

bool _any_admissions(const std::vector<std::string>& tabs) {
  for (const auto& t : tabs) {
    std::string lower(t);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower.find("adm") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string dataset_level(const std::string& dataset) {
  std::string s = dataset;
  _erase_all(s, "Adm");
  _erase_all(s, "enr_");
  _erase_all(s, "Comp");
  return s;
}

Eligibility fill_eligibility(const std::vector<CountTaskOutline>& tasks,
                             const std::vector<std::string>& available_tabs) {
  Eligibility out;
  for (const auto& task : tasks) {
    if (!_contains(available_tabs, task.dataset)) continue;
    auto& rules = out[dataset_level(task.dataset)];
    const std::pair<std::string, std::vector<std::string>> pair(task.column, task.fixed);
    for (const auto& s : task.subgroups) rules[s].columns.push_back(pair);
    rules["Overall"].columns.push_back(pair);
  }
  return out;
}

Eligibility fill_eligibility(const std::vector<QuantileTaskOutline>& tasks,
                             const std::vector<std::string>& available_tabs) {
  Eligibility out;
  for (const auto& task : tasks) {
    if (!_contains(available_tabs, task.dataset)) continue;
    auto& rules = out[dataset_level(task.dataset)];
    EligibilityRule& rule = rules[task.rule];
    for (const auto& f : task.filters) {
      rule.columns.emplace_back(f + "_low", task.fixed);
      rule.columns.emplace_back(f + "_high", task.fixed);
    }
    for (const auto& [dim, allowed] : task.constraints)
      rule.constraints.insert_or_assign(dim, allowed);
  }
  return out;
}

Table normalize_cross_dataset_missing(Table df, const std::string& agg_type,
                                      const Eligibility& eligibility,
                                      const std::vector<std::string>& available_tabs,
                                      const KeyRecodes& recode_map,
                                      const std::vector<std::string>& key_cols) {
  Table t = std::move(df);
  const bool quantiles = agg_type != "counts";
  if (quantiles && !_any_admissions(available_tabs)) return t;
  if (!t.has("level") || !t.has("subgroup_variable")) return t;
  const size_t n = t.num_rows();

  // Each row's subgroup name.
  std::vector<Value> subgroup = t.col("subgroup_variable").cells;
  if (quantiles) {
    auto it = recode_map.find("subgroup_variable");
    if (it != recode_map.end()) {
      absl::flat_hash_map<Value, Value, ValueHash, ValueKeyEq> to;
      for (const auto& [from, target] : it->second) to.emplace(Value(from), Value(target));
      for (Value& v : subgroup) {
        if (v.is_missing()) continue;
        auto r = to.find(v);
        if (r != to.end()) v = r->second;
      }
    }
  }

  // Which of the four dimensions hold "Overall", one bit each.
  const Value overall("Overall");
  std::vector<uint8_t> overall_bits(n, 0);
  for (size_t d = 0; d < ALL_FIXED_DIMS.size(); ++d) {
    const uint8_t bit = static_cast<uint8_t>(1u << d);
    if (!t.has(ALL_FIXED_DIMS[d])) {
      for (auto& b : overall_bits) b |= bit;
      continue;
    }
    const Column& c = t.col(ALL_FIXED_DIMS[d]);
    for (size_t r = 0; r < n; ++r)
      if (c[r] == overall) overall_bits[r] |= bit;
  }
  auto need_bits = [&](const std::vector<std::string>& fixed) {
    uint8_t need = 0;
    for (size_t d = 0; d < ALL_FIXED_DIMS.size(); ++d)
      if (!_contains(fixed, ALL_FIXED_DIMS[d])) need |= static_cast<uint8_t>(1u << d);
    return need;
  };

  absl::flat_hash_set<std::string> excluded(key_cols.begin(), key_cols.end());
  excluded.insert("subgroup_value_label");
  excluded.insert("level");

  const Column& level_col = t.col("level");
  for (const auto& [level, rules] : eligibility) {
    const Value level_name(level);
    std::vector<size_t> level_rows;
    for (size_t r = 0; r < n; ++r)
      if (level_col[r] == level_name) level_rows.push_back(r);

    absl::flat_hash_map<Value, std::vector<size_t>, ValueHash, ValueKeyEq> by_rule;
    for (size_t r : level_rows)
      if (!subgroup[r].is_missing()) by_rule[subgroup[r]].push_back(r);

    // Columns of the level's rules that exist in the table.
    absl::flat_hash_set<std::string> level_columns;
    for (const auto& [name, rule] : rules)
      for (const auto& [col, fixed] : rule.columns)
        if (t.has(col)) level_columns.insert(col);

    for (const auto& [name, rule] : rules) {
      auto rows_it = by_rule.find(Value(name));
      if (rows_it == by_rule.end()) continue;
      const std::vector<size_t>& rows = rows_it->second;

      std::vector<char> allowed(rows.size(), 1);
      for (const auto& [dim, values] : rule.constraints) {
        const Column* c = t.has(dim) ? &t.col(dim) : nullptr;
        for (size_t i = 0; i < rows.size(); ++i) {
          if (!allowed[i]) continue;
          bool ok = false;
          if (c)
            for (const Value& v : values)
              if ((*c)[rows[i]] == v) {
                ok = true;
                break;
              }
          allowed[i] = ok;
        }
      }

      absl::flat_hash_set<std::string> own;
      for (const auto& [col, fixed] : rule.columns) {
        own.insert(col);
        if (!t.has(col)) continue;
        Column& c = t.col(col);
        const uint8_t need = need_bits(fixed);
        const int expected_code =
            _ends_with(col, "mean") || _ends_with(col, "_low") || _ends_with(col, "high") ? -99 : 0;
        for (size_t i = 0; i < rows.size(); ++i) {
          const size_t r = rows[i];
          if (!c[r].is_missing()) continue;
          const bool expected = (overall_bits[r] & need) == need;
          _fill(c, r, expected && allowed[i] ? expected_code : -7);
        }
      }
      for (size_t ci = 0; ci < t.num_cols(); ++ci) {
        const std::string& col = t.name(ci);
        if (own.contains(col) || excluded.contains(col)) continue;
        Column& c = t.col(ci);
        for (size_t r : rows) _fill(c, r, -7);
      }
    }

    if (quantiles) {
      std::vector<size_t> other_rows;
      for (size_t r : level_rows) {
        const Value& s = subgroup[r];
        bool is_rule = false;
        if (s.is_text()) is_rule = rules.contains(s.as_text());
        if (!is_rule) other_rows.push_back(r);
      }
      for (const auto& col : level_columns) {
        Column& c = t.col(col);
        for (size_t r : other_rows) _fill(c, r, -7);
      }
    } else {
      for (size_t ci = 0; ci < t.num_cols(); ++ci) {
        const std::string& col = t.name(ci);
        if (level_columns.contains(col) || excluded.contains(col)) continue;
        Column& c = t.col(ci);
        for (size_t r : level_rows) _fill(c, r, -7);
      }
    }
  }
  return t;
}

}  // namespace vorn
