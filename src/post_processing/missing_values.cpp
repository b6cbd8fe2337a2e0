#include "post_processing/missing_values.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "core/parallel.hpp"
#include "core/status_codes.hpp"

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
  return c.dtype() == Dtype::Real ? Value::real(code) : Value(code);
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

namespace detail {
std::string dataset_level(const std::string& dataset) {
  std::string s = dataset;
  _erase_all(s, "Adm");
  _erase_all(s, "enr_");
  _erase_all(s, "Comp");
  return s;
}
}  // namespace detail

Eligibility fill_eligibility(const std::vector<CountTaskOutline>& tasks,
                             const std::vector<std::string>& available_tabs) {
  Eligibility out;
  for (const auto& task : tasks) {
    if (!_contains(available_tabs, task.dataset)) continue;
    auto& rules = out[detail::dataset_level(task.dataset)];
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
    auto& rules = out[detail::dataset_level(task.dataset)];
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

namespace {

// A row group: one per (level, rule) and one per level for its rows outside every rule. A row
// belongs to at most one group; group 0 holds the rows of no listed level.
struct RowGroup {
  const EligibilityRule* rule = nullptr;  // null: the level's rows outside its rules
  size_t level = 0;
};

// Each row's state: bit d set where fixed dimension d holds "Overall" (or is absent), bit 4
// set where the row meets its rule's constraints.
constexpr size_t NSTATES = 32;
constexpr uint8_t ALLOWED = 16;

// Per column, the code of a missing cell by (group, state): 0, UNASSIGNED_CODE,
// NOT_EXPECTED_CODE or KEEP.
constexpr int8_t KEEP = 1;
constexpr int8_t NOT_EXPECTED = static_cast<int8_t>(NOT_EXPECTED_CODE);

// The state of one normalisation over a table: the row groups, each row's group and state,
// and what decides each column's codes.
struct MissingRun {
  bool quantiles = false;
  absl::flat_hash_map<TextId, TextId> recoded;  // subgroup name recodes, by text id
  std::vector<RowGroup> groups{1};
  absl::flat_hash_map<TextId, size_t> level_of;  // level name -> level index
  std::vector<size_t> other_group;               // level index -> its group of other rows
  std::vector<absl::flat_hash_map<TextId, size_t>> rule_group;  // level -> rule name -> group
  std::vector<uint32_t> group_of;                               // per row
  std::vector<uint8_t> state;                                   // per row
  std::vector<uint32_t> lut_index;  // per row: its (group, state) in a column's code table
  std::vector<absl::flat_hash_set<std::string>> level_columns;  // per level: its rules' columns
  absl::flat_hash_set<std::string> excluded;  // columns the level's other rows keep
  // Per rule group, its columns: the fixed-dimension bits a row needs and the expected code.
  std::vector<absl::flat_hash_map<std::string_view, std::pair<uint8_t, int8_t>>> own;
};

// Plan: the subgroup recodes (quantiles mode) and the row groups of every level and rule.
void _plan_groups(MissingRun& run, const Eligibility& eligibility, const KeyRecodes& recode_map) {
  if (run.quantiles)
    if (auto it = recode_map.find("subgroup_variable"); it != recode_map.end())
      for (const auto& [from, target] : it->second)
        run.recoded.emplace(intern_text(from), intern_text(target));
  for (const auto& [level, rules] : eligibility) {
    const size_t li = run.other_group.size();
    run.level_of.emplace(intern_text(level), li);
    run.other_group.push_back(run.groups.size());
    run.groups.push_back({nullptr, li});
    auto& by_name = run.rule_group.emplace_back();
    for (const auto& [name, rule] : rules) {
      by_name.emplace(intern_text(name), run.groups.size());
      run.groups.push_back({&rule, li});
    }
  }
}

// Classify: each row's group, by its level and (recoded) subgroup name.
void _assign_groups(MissingRun& run, const Table& t) {
  const size_t n = t.num_rows();
  run.group_of.assign(n, 0);
  const Column& level_col = t.col("level");
  const Column& subgroup_col = t.col("subgroup_variable");
  for (size_t r = 0; r < n; ++r) {
    const Value& lv = level_col[r];
    if (!lv.is_text()) continue;
    auto li = run.level_of.find(lv.id());
    if (li == run.level_of.end()) continue;
    size_t g = run.other_group[li->second];
    const Value& s = subgroup_col[r];
    if (s.is_text()) {
      TextId id = s.id();
      if (auto rc = run.recoded.find(id); rc != run.recoded.end()) id = rc->second;
      const auto& by_name = run.rule_group[li->second];
      if (auto rg = by_name.find(id); rg != by_name.end()) g = rg->second;
    }
    run.group_of[r] = static_cast<uint32_t>(g);
  }
}

// Classify: each row's state bits.
void _assign_states(MissingRun& run, const Table& t) {
  const size_t n = t.num_rows();
  run.state.assign(n, 0);
  const Value overall("Overall");
  for (size_t d = 0; d < ALL_FIXED_DIMS.size(); ++d) {
    const uint8_t bit = static_cast<uint8_t>(1u << d);
    const int idx = t.index_of(ALL_FIXED_DIMS[d]);
    if (idx < 0) {
      for (auto& b : run.state) b |= bit;
      continue;
    }
    const Column& c = t.col(static_cast<size_t>(idx));
    for (size_t r = 0; r < n; ++r)
      if (c[r] == overall) run.state[r] |= bit;
  }
  // Constraint columns of each rule, looked up once.
  std::vector<std::vector<std::pair<const Column*, const std::vector<Value>*>>> checks(
      run.groups.size());
  for (size_t g = 1; g < run.groups.size(); ++g) {
    if (!run.groups[g].rule) continue;
    for (const auto& [dim, values] : run.groups[g].rule->constraints) {
      const int idx = t.index_of(dim);
      checks[g].emplace_back(idx < 0 ? nullptr : &t.col(static_cast<size_t>(idx)), &values);
    }
  }
  for (size_t r = 0; r < n; ++r) {
    bool ok = true;
    for (const auto& [c, values] : checks[run.group_of[r]]) {
      ok = false;
      if (c)
        for (const Value& v : *values)
          if ((*c)[r] == v) {
            ok = true;
            break;
          }
      if (!ok) break;
    }
    if (ok) run.state[r] |= ALLOWED;
  }
  run.lut_index.resize(n);
  for (size_t r = 0; r < n; ++r) run.lut_index[r] = run.group_of[r] * NSTATES + run.state[r];
}

// Plan the codes: the columns of each level's rules that the table has, the columns kept as
// they are, and each rule's own columns with the fixed dimensions they need.
void _plan_codes(MissingRun& run, const Table& t, const Eligibility& eligibility,
                 const std::vector<std::string>& key_cols) {
  run.level_columns.resize(run.other_group.size());
  size_t li = 0;
  for (const auto& [level, rules] : eligibility) {
    for (const auto& [name, rule] : rules)
      for (const auto& [col, fixed] : rule.columns)
        if (t.has(col)) run.level_columns[li].insert(col);
    ++li;
  }
  run.excluded.insert(key_cols.begin(), key_cols.end());
  run.excluded.insert("subgroup_value_label");
  run.excluded.insert("level");
  run.own.resize(run.groups.size());
  for (size_t g = 1; g < run.groups.size(); ++g) {
    if (!run.groups[g].rule) continue;
    for (const auto& [col, fixed] : run.groups[g].rule->columns) {
      uint8_t need = 0;
      for (size_t d = 0; d < ALL_FIXED_DIMS.size(); ++d)
        if (!_contains(fixed, ALL_FIXED_DIMS[d])) need |= static_cast<uint8_t>(1u << d);
      const int8_t code =
          _ends_with(col, "mean") || _ends_with(col, "_low") || _ends_with(col, "high")
              ? static_cast<int8_t>(UNASSIGNED_CODE)
              : int8_t{0};
      run.own[g].try_emplace(col, need, code);
    }
  }
}

// The code table of one column by (group, state); false when every cell of it is kept.
bool _column_codes(const MissingRun& run, const std::string& name, std::vector<int8_t>& lut) {
  const bool is_excluded = run.excluded.contains(name);
  bool any = false;
  lut.resize(run.groups.size() * NSTATES);
  for (size_t g = 0; g < run.groups.size(); ++g) {
    int8_t* row = &lut[g * NSTATES];
    int8_t fixed_code = KEEP;
    if (g == 0) {
      fixed_code = KEEP;
    } else if (run.groups[g].rule) {
      auto o = run.own[g].find(name);
      if (o != run.own[g].end()) {
        const auto [need, code] = o->second;
        for (size_t st = 0; st < NSTATES; ++st) {
          const bool expected = (st & need) == need && (st & ALLOWED);
          row[st] = expected ? code : NOT_EXPECTED;
        }
        any = true;
        continue;
      }
      fixed_code = is_excluded ? KEEP : NOT_EXPECTED;
    } else {
      const bool in_level = run.level_columns[run.groups[g].level].contains(name);
      if (run.quantiles)
        fixed_code = in_level ? NOT_EXPECTED : KEEP;
      else
        fixed_code = in_level || is_excluded ? KEEP : NOT_EXPECTED;
    }
    std::fill(row, row + NSTATES, fixed_code);
    any = any || fixed_code != KEEP;
  }
  return any;
}

// Fill: the missing cells of a column get the code of their row's group and state.
// The codes are in the column's number form and only missing cells change, so the column keeps
// its type (an Int or Bool column holds no missing cell; a Real one takes real codes): the cells
// are written in place of going through Column::set one by one.
void _fill_column(const MissingRun& run, const std::vector<int8_t>& lut, Column& c) {
  const Value codes[3] = {_code(c, 0), _code(c, UNASSIGNED_CODE), _code(c, NOT_EXPECTED_CODE)};
  // What a missing cell becomes, by (group, state): a code, or missing as it was.
  std::vector<Value> fill(lut.size());
  for (size_t i = 0; i < lut.size(); ++i)
    if (lut[i] != KEEP) fill[i] = codes[lut[i] == 0 ? 0 : lut[i] == UNASSIGNED_CODE ? 1 : 2];
  const Dtype dtype = c.dtype();
  std::vector<Value> cells = c.take_cells();
  for (size_t r = 0; r < cells.size(); ++r)
    if (cells[r].is_missing()) cells[r] = fill[run.lut_index[r]];
  c = Column(std::move(cells), dtype);
}

}  // namespace

Table normalize_cross_dataset_missing(Table df, const std::string& agg_type,
                                      const Eligibility& eligibility,
                                      const std::vector<std::string>& available_tabs,
                                      const KeyRecodes& recode_map,
                                      const std::vector<std::string>& key_cols, size_t threads) {
  Table t = std::move(df);
  MissingRun run;
  run.quantiles = agg_type != "counts";
  if (run.quantiles && !_any_admissions(available_tabs)) return t;
  if (!t.has("level") || !t.has("subgroup_variable")) return t;
  if (ALL_FIXED_DIMS.size() > 4) throw std::logic_error("At most four fixed dimensions");
  _plan_groups(run, eligibility, recode_map);
  _assign_groups(run, t);
  _assign_states(run, t);
  _plan_codes(run, t, eligibility, key_cols);
  // Each column is filled on its own, from the rows' groups and states: the columns go at once.
  run_parallel_or_throw(t.num_cols(), threads, [&](size_t ci) {
    std::vector<int8_t> lut;
    if (_column_codes(run, t.name(ci), lut)) _fill_column(run, lut, t.col(ci));
  });
  return t;
}

}  // namespace vorn
