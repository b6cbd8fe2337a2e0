#include "aggregator/aggregation_engine.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "aggregator/aggregate_values.hpp"
#include "aggregator/exact_sum.hpp"
#include "aggregator/template_table.hpp"
#include "core/key_codes.hpp"
#include "core/status_codes.hpp"

namespace vorn {
namespace {

using namespace aggregation;

constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();

// ---------------------------------------------------------------- encoded columns

// A column as small codes: 0 for missing, otherwise an index into `text` (its key texts).
struct Codes {
  std::vector<uint32_t> code;
  std::vector<TextId> text{0};
};

Codes _encode(const Table& t, const std::string& name, bool subgroup) {
  Codes c;
  int idx = t.index_of(name);
  if (idx < 0) {
    c.code.assign(t.num_rows(), 0);
    return c;
  }
  // Each distinct value maps once to its key text; values with equal key texts share a code.
  ColumnCodes values = encode_column(t.col(static_cast<size_t>(idx)));
  std::vector<uint32_t> code_of(values.value.size(), 0);
  absl::flat_hash_map<TextId, uint32_t> by_text;
  for (size_t k = 0; k < values.value.size(); ++k) {
    const Value& v = values.value[k];
    if (v.is_missing()) continue;
    Value key = key_text(subgroup ? extract_subgroup_bin(v) : normalize_bin_value(v));
    if (key.is_missing()) continue;
    auto [it, fresh] = by_text.emplace(key.id(), static_cast<uint32_t>(c.text.size()));
    if (fresh) c.text.push_back(key.id());
    code_of[k] = it->second;
  }
  c.code = std::move(values.code);
  for (uint32_t& x : c.code) x = code_of[x];
  return c;
}

// The rows of one dataset cut into cells by a task's fixed dimensions and one subgroup (or no
// subgroup), with each cell's template row under every subset of the dimensions.
struct Family {
  size_t m = 0;
  std::vector<uint32_t> cell_of_row;  // NONE where the subgroup is missing
  std::vector<uint32_t> cell_codes;   // m dimension codes, then the subgroup code, per cell
  size_t ncells = 0;
  std::vector<int32_t> target;  // (cell << m | subset mask) -> template row; -1 none, -2 unknown
  // Template ranks: of each code per task dimension (-1 for missing or unlisted), of each
  // subgroup code, of the tab, the subgroup name and "-101"; -1 where no template key has it.
  std::vector<std::vector<int32_t>> dim_rank;
  std::vector<int32_t> dim_slot;  // packed slot of each task dimension, -1 when not in the key
  std::vector<int32_t> sub_rank;
  int32_t tab_rank = -1, sgvar_rank = -1, overall_rank = -1;
};

class DatasetData {
 public:
  DatasetData(const Table& t, const Template& tpl, const std::vector<std::string>& dims)
      : t_(t), tpl_(tpl), dims_(dims) {}

  size_t num_dims() const { return dims_.size(); }

  const Codes& dim(const std::string& name) { return codes(dim_codes_, name, false); }
  const Codes& sub(const std::string& name) { return codes(sub_codes_, name, true); }

  Family& family(const AggRule& r, const std::string* subgroup) {
    std::string key;
    for (const auto& kv : r.fixed_spec) key += kv.first + '\x1f';
    key += subgroup ? "\x1e" + *subgroup : std::string("\x1d");
    key += '\x1c' + r.tab;
    auto it = families_.find(key);
    if (it != families_.end()) return *it->second;
    auto f = std::make_unique<Family>();
    build(*f, r, subgroup);
    return *families_.emplace(key, std::move(f)).first->second;
  }

  // The template row of a cell under a subset of the task's dimensions.
  int32_t target(Family& f, uint32_t cell, uint32_t mask) {
    int32_t& slot = f.target[(static_cast<size_t>(cell) << f.m) | mask];
    if (slot != -2) return slot;
    if (f.tab_rank < 0 || f.sgvar_rank < 0 || f.overall_rank < 0) return slot = -1;
    const size_t slots = tpl_.slots;
    int32_t ranks[MAX_FIXED_DIMS + 3];
    ranks[0] = f.tab_rank;
    for (size_t d = 1; d + 2 < slots; ++d) ranks[d] = f.overall_rank;
    const uint32_t* codes = &f.cell_codes[cell * (f.m + 1)];
    for (size_t q = 0; q < f.m; ++q) {
      if (!(mask & (1u << q))) continue;
      int32_t rk = f.dim_rank[q][codes[q]];
      if (rk < 0) return slot = -1;
      if (f.dim_slot[q] >= 0) ranks[f.dim_slot[q]] = rk;
    }
    ranks[slots - 2] = f.sgvar_rank;
    ranks[slots - 1] = f.sub_rank.empty() ? f.overall_rank : f.sub_rank[codes[f.m]];
    if (ranks[slots - 1] < 0) return slot = -1;
    u128 packed = 0;
    for (size_t i = 0; i < slots; ++i)
      packed = (packed << tpl_.bits) | static_cast<uint32_t>(ranks[i]);
    return slot = tpl_.find_packed(packed);
  }

 private:
  const Codes& codes(absl::flat_hash_map<std::string, std::unique_ptr<Codes>>& cache,
                     const std::string& name, bool subgroup) {
    auto it = cache.find(name);
    if (it != cache.end()) return *it->second;
    auto c = std::make_unique<Codes>(_encode(t_, name, subgroup));
    return *cache.emplace(name, std::move(c)).first->second;
  }

  void build(Family& f, const AggRule& r, const std::string* subgroup) {
    const size_t n = t_.num_rows();
    f.m = r.fixed_spec.size();
    if (f.m > 16) throw std::invalid_argument("too many fixed dimensions in a task");
    std::vector<const Codes*> dc;
    double total = 1;
    for (const auto& kv : r.fixed_spec) {
      dc.push_back(&dim(kv.first));
      total *= static_cast<double>(dc.back()->text.size());
    }
    const Codes* sc = subgroup ? &sub(*subgroup) : nullptr;
    const uint64_t s_radix = sc ? sc->text.size() : 1;
    total *= static_cast<double>(s_radix);
    const bool dense = total <= static_cast<double>(1 << 22);
    std::vector<uint32_t> dense_map(dense ? static_cast<size_t>(total) : 0, NONE);
    // Beyond 64 bits the mixed-radix number could collide: key by the codes themselves.
    const bool wide = total > 9e18;
    absl::flat_hash_map<uint64_t, uint32_t> sparse_map;
    absl::flat_hash_map<std::string, uint32_t> wide_map;
    std::string wide_key;
    f.cell_of_row.assign(n, NONE);
    for (size_t row = 0; row < n; ++row) {
      uint32_t s = sc ? sc->code[row] : 0;
      if (sc && s == 0) continue;
      uint64_t fine = 0;
      for (const Codes* c : dc) fine = fine * c->text.size() + c->code[row];
      fine = fine * s_radix + s;
      uint32_t* slot;
      if (dense) {
        slot = &dense_map[fine];
      } else if (wide) {
        wide_key.clear();
        for (const Codes* c : dc)
          wide_key.append(reinterpret_cast<const char*>(&c->code[row]), sizeof(uint32_t));
        wide_key.append(reinterpret_cast<const char*>(&s), sizeof s);
        slot = &wide_map.emplace(wide_key, NONE).first->second;
      } else {
        slot = &sparse_map.emplace(fine, NONE).first->second;
      }
      if (*slot == NONE) {
        *slot = static_cast<uint32_t>(f.ncells++);
        for (const Codes* c : dc) f.cell_codes.push_back(c->code[row]);
        f.cell_codes.push_back(s);
      }
      f.cell_of_row[row] = *slot;
    }
    f.target.assign(f.ncells << f.m, -2);
    f.tab_rank = tpl_.rank(intern_text(r.tab));
    f.overall_rank = tpl_.rank(intern_text(OVERALL_KEY));
    f.sgvar_rank = subgroup ? tpl_.rank(intern_text(*subgroup)) : f.overall_rank;
    for (const auto& kv : r.fixed_spec) {
      const Codes& c = dim(kv.first);
      std::vector<int32_t> ranks(c.text.size(), -1);
      for (size_t i = 1; i < c.text.size(); ++i) ranks[i] = tpl_.rank(c.text[i]);
      f.dim_rank.push_back(std::move(ranks));
      int32_t slot = -1;
      for (size_t d = 0; d < dims_.size(); ++d)
        if (dims_[d] == kv.first) slot = static_cast<int32_t>(1 + d);
      f.dim_slot.push_back(slot);
    }
    if (sc) {
      f.sub_rank.assign(sc->text.size(), -1);
      for (size_t i = 1; i < sc->text.size(); ++i) f.sub_rank[i] = tpl_.rank(sc->text[i]);
    }
  }

  const Table& t_;
  const Template& tpl_;
  const std::vector<std::string>& dims_;
  absl::flat_hash_map<std::string, std::unique_ptr<Codes>> dim_codes_, sub_codes_;
  absl::flat_hash_map<std::string, std::unique_ptr<Family>> families_;
};

// Per template row accumulators, reused across the tasks of a dataset.
struct RowAcc {
  std::vector<int64_t> count;
  std::vector<__int128> units;
  std::vector<uint32_t> touched;
};

// The template rows a dataset's table is built from: all of them, or those the early drop keeps.
struct RowPlan {
  std::vector<uint32_t> kept;    // kept template rows, ascending (empty when none is left out)
  std::vector<int32_t> slot_of;  // per template row: its kept index, or -1 - its left-out index
  size_t left_out = 0;

  bool elides() const { return left_out > 0; }
  size_t rows(size_t template_rows) const { return elides() ? kept.size() : template_rows; }
  size_t row(size_t i) const { return elides() ? kept[i] : i; }
};

// The key texts as the tables show them, by template rank: "Overall" for the overall key.
std::vector<Value> _shown_texts(const Template& tpl) {
  std::vector<Value> shown;
  shown.reserve(tpl.text_of_rank.size());
  for (TextId id : tpl.text_of_rank)
    shown.push_back(text_of(id) == OVERALL_KEY ? Value(OVERALL_TEXT) : Value::from_text_id(id));
  return shown;
}

// The template slot holding a key column, or -1.
int _slot_of(const Template& tpl, const std::vector<std::string>& dims, const std::string& name) {
  if (name == "subgroup_variable") return static_cast<int>(tpl.slots - 2);
  if (name == "subgroup_value") return static_cast<int>(tpl.slots - 1);
  for (size_t d = 0; d < dims.size(); ++d)
    if (dims[d] == name) return static_cast<int>(1 + d);
  return -1;
}

// Which template rows the early drop leaves out. The decision is made once per distinct
// combination of the columns it reads, on a table of those combinations.
RowPlan _plan_rows(const Template& tpl, const std::vector<std::string>& dims,
                   const std::vector<Value>& shown, const EarlyDrop* early) {
  const size_t n = tpl.keys.size();
  if (!early || n == 0 || !tpl.repeats.empty()) return {};
  std::vector<std::string> reads;
  std::vector<size_t> slots;
  for (const std::string& name : early->reads) {
    if (std::find(reads.begin(), reads.end(), name) != reads.end()) continue;
    const int slot = _slot_of(tpl, dims, name);
    if (slot < 0) return {};
    reads.push_back(name);
    slots.push_back(static_cast<size_t>(slot));
  }
  if (reads.empty() || slots.size() * static_cast<size_t>(tpl.bits) > 64) return {};
  absl::flat_hash_map<uint64_t, uint32_t> index;
  std::vector<uint32_t> combination(n);
  std::vector<std::vector<Value>> cells(slots.size());
  // Rows come in key order, so neighbours mostly share their combination: it is looked up only
  // when it changes.
  uint64_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t packed = 0;
    for (size_t s : slots) packed = (packed << tpl.bits) | tpl.rank_at(i, s);
    if (i > 0 && packed == last) {
      combination[i] = combination[i - 1];
      continue;
    }
    last = packed;
    auto [it, fresh] = index.try_emplace(packed, static_cast<uint32_t>(index.size()));
    if (fresh)
      for (size_t k = 0; k < slots.size(); ++k) cells[k].push_back(shown[tpl.rank_at(i, slots[k])]);
    combination[i] = it->second;
  }
  Table probe;
  for (size_t k = 0; k < reads.size(); ++k)
    probe.set(reads[k], Column(std::move(cells[k]), Dtype::Object));
  const std::vector<char> drop = early->drops(probe);
  RowPlan plan;
  plan.slot_of.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (drop[combination[i]]) {
      plan.slot_of[i] = -1 - static_cast<int32_t>(plan.left_out++);
    } else {
      plan.slot_of[i] = static_cast<int32_t>(plan.kept.size());
      plan.kept.push_back(static_cast<uint32_t>(i));
    }
  }
  if (!plan.elides()) return {};
  return plan;
}

// One task's metric over the template rows: the cells of the kept rows, and of each row left
// out what decides the column's type (integer, number or missing, missing).
class MetricSink {
 public:
  MetricSink(const RowPlan& plan, size_t template_rows)
      : plan_(plan), cells_(plan.rows(template_rows)), left_(plan.left_out, NEVER_SET) {}

  void put(size_t row, Value v) {
    if (!plan_.elides()) {
      cells_[row] = std::move(v);
      return;
    }
    const int32_t at = plan_.slot_of[row];
    if (at >= 0) {
      cells_[static_cast<size_t>(at)] = std::move(v);
      return;
    }
    left_[static_cast<size_t>(-1 - at)] = static_cast<uint8_t>(
        (v.is_int() ? INT : 0) | (v.is_number() || v.is_missing() ? NUMERIC : 0) |
        (v.is_missing() ? MISSING : 0));
  }

  // Repeats a row's cell in another row of the same key (only without rows left out).
  void repeat(size_t row, size_t first) { cells_[row] = cells_[first]; }

  // The metric column, typed as the whole column would be; whether a row left out is missing.
  Column column(bool& missing_left_out) {
    // What every row left out has, and what any has (a plain pass the compiler vectorises).
    uint8_t every = INT | NUMERIC | MISSING, any = 0;
    for (uint8_t b : left_) {
      every &= b;
      any |= b;
    }
    const bool all_int = every & INT, all_numeric = every & NUMERIC;
    missing_left_out = any & MISSING;
    if (!all_numeric) return Column(std::move(cells_), Dtype::Object);
    return Column::numeric(std::move(cells_), all_int);
  }

 private:
  static constexpr uint8_t INT = 1, NUMERIC = 2, MISSING = 4;
  static constexpr uint8_t NEVER_SET = NUMERIC | MISSING;

  const RowPlan& plan_;
  std::vector<Value> cells_;
  std::vector<uint8_t> left_;
};

// Computes one task's metric column over the template rows; false when its values need the
// general exact summation (the caller then goes group by group).
bool _fast_metric(const AggRule& r, const Table& t, DatasetData& data, const Template& tpl,
                  RowAcc& acc, MetricSink& metric) {
  const AggFunc func = r.func;
  const Column& col = t.col(r.variable);
  const size_t n = t.num_rows();
  // The kept rows: the variable above 0 (or at least 0 with include_zero).
  std::vector<uint32_t> kept;
  std::vector<double> vals;
  for (size_t row = 0; row < n; ++row) {
    double v = col[row].number();
    if (r.include_zero ? v >= 0 : v > 0) {
      kept.push_back(static_cast<uint32_t>(row));
      vals.push_back(v);
    }
  }
  const bool sums = func != AggFunc::Count;
  const bool integer_sums = int_sums(col);
  FixedGrid grid{true, 0};
  std::vector<__int128> units;
  if (sums && integer_sums) {
    // Integers are summed as they are: their doubles are not exact beyond 2^53.
    units.resize(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      const Value& v = col[kept[i]];
      if (!v.is_int() && !v.is_bool()) return false;
      units[i] = v.as_int();
    }
  } else if (sums) {
    grid = fixed_grid_for(vals, vals.size());
    if (!grid.ok) return false;
    units.resize(vals.size());
    for (size_t i = 0; i < vals.size(); ++i) units[i] = to_grid(vals[i], grid);
  }

  std::vector<const std::string*> groups;
  for (const auto& kv : r.subgroup_spec) groups.push_back(&kv.first);
  groups.push_back(nullptr);
  std::vector<int64_t> cell_count;
  std::vector<__int128> cell_units;
  std::vector<uint32_t> touched;
  for (const std::string* g : groups) {
    Family& f = data.family(r, g);
    cell_count.assign(f.ncells, 0);
    if (sums) cell_units.assign(f.ncells, 0);
    touched.clear();
    const uint32_t* cell_of_row = f.cell_of_row.data();
    for (size_t i = 0; i < kept.size(); ++i) {
      uint32_t c = cell_of_row[kept[i]];
      if (c == NONE) continue;
      if (cell_count[c]++ == 0) touched.push_back(c);
      if (sums) cell_units[c] += units[i];
    }
    const uint32_t masks = 1u << f.m;
    for (uint32_t c : touched)
      for (uint32_t mask = 0; mask < masks; ++mask) {
        int32_t tr = data.target(f, c, mask);
        if (tr < 0) continue;
        if (acc.count[tr] == 0) acc.touched.push_back(static_cast<uint32_t>(tr));
        acc.count[tr] += cell_count[c];
        if (sums) acc.units[tr] += cell_units[c];
      }
  }
  // The overall row of a task exists even when no row was kept.
  Key overall{};
  overall[0] = intern_text(r.tab);
  for (size_t d = 0; d < data.num_dims(); ++d) overall[1 + d] = intern_text(OVERALL_KEY);
  overall[SGVAR] = overall[SGVAL] = intern_text(OVERALL_KEY);
  const int32_t overall_row = tpl.find(overall);
  auto emit = [&](uint32_t tr) {
    int64_t cnt = acc.count[tr];
    switch (func) {
      case AggFunc::Count:
        metric.put(tr, Value::integer(cnt));
        break;
      case AggFunc::Sum:
        metric.put(tr, integer_sums ? integer_sum_value(acc.units[tr])
                                    : finite_metric(from_grid(acc.units[tr], grid), r.variable,
                                                    r.tab, func));
        break;
      case AggFunc::Mean:
        metric.put(tr, cnt > 0 ? finite_metric(grid_mean(acc.units[tr], cnt, grid), r.variable,
                                               r.tab, func)
                               : Value());
        break;
    }
  };
  for (uint32_t tr : acc.touched) emit(tr);
  if (overall_row >= 0 && acc.count[overall_row] == 0) emit(static_cast<uint32_t>(overall_row));
  for (uint32_t tr : acc.touched) {
    acc.count[tr] = 0;
    acc.units[tr] = 0;
  }
  acc.touched.clear();
  return true;
}

// Writes one task's metric column from its group-by-group aggregates.
void _reference_metric(const AggRule& r, const Table& t, const Template& tpl,
                       const std::vector<std::string>& dims, MetricSink& metric) {
  Table agg = _aggregate_for_rule(t, r, dims);
  const Column& ds = agg.col("dataset");
  std::vector<const Column*> dc;
  for (const auto& d : dims) dc.push_back(&agg.col(d));
  const Column& sv = agg.col("subgroup_variable");
  const Column& sval = agg.col("subgroup_value");
  const Column& m = agg.col(r.variable);
  for (size_t row = 0; row < agg.num_rows(); ++row) {
    Key k{};
    k[0] = key_id(ds[row]);
    for (size_t d = 0; d < dims.size(); ++d) k[1 + d] = key_id((*dc[d])[row]);
    k[SGVAR] = key_id(sv[row]);
    k[SGVAL] = key_id(sval[row]);
    int32_t tr = tpl.find(k);
    if (tr >= 0) metric.put(static_cast<size_t>(tr), m[row]);
  }
}

// The dataset's table over the planned rows; `elided` receives what the rows left out held.
Table _assemble(const Template& tpl, const std::vector<std::string>& dims,
                const std::vector<Value>& shown, const RowPlan& plan,
                std::vector<std::pair<std::string, MetricSink>>& metrics, ElidedRows* elided) {
  const size_t n = plan.rows(tpl.keys.size());
  Table out;
  auto key_col = [&](size_t slot) {
    std::vector<Value> cells(n);
    for (size_t i = 0; i < n; ++i) cells[i] = shown[tpl.rank_at(plan.row(i), slot)];
    return Column(std::move(cells), Dtype::Object);
  };
  auto label = [&](size_t row) {
    const Value& l = tpl.labels[row];
    bool overall = (l.is_number() && l.number() == OVERALL_CODE) ||
                   (l.is_text() && l.as_text() == OVERALL_KEY);
    return overall ? Value(OVERALL_TEXT) : l;
  };
  out.set("dataset", key_col(0));
  for (size_t d = 0; d < dims.size(); ++d) out.set(dims[d], key_col(1 + d));
  out.set("subgroup_variable", key_col(tpl.slots - 2));
  out.set("subgroup_value", key_col(tpl.slots - 1));
  std::vector<Value> labels(n);
  for (size_t i = 0; i < n; ++i) labels[i] = label(plan.row(i));
  out.set("subgroup_value_label", Column(std::move(labels), Dtype::Object));
  if (plan.elides()) {
    for (size_t d = 0; d < dims.size(); ++d) elided->key_names.push_back(dims[d]);
    elided->key_names.push_back("subgroup_variable");
    elided->key_names.push_back("subgroup_value");
    elided->rows = plan.left_out;
    elided->keys.reserve(plan.left_out * (tpl.slots - 1));
    bool label_missing = false;
    for (size_t row = 0; row < tpl.keys.size(); ++row) {
      if (plan.slot_of[row] >= 0) continue;
      for (size_t slot = 1; slot < tpl.slots; ++slot)
        elided->keys.push_back(shown[tpl.rank_at(row, slot)].id());
      label_missing = label_missing || label(row).is_missing();
    }
    if (label_missing) elided->missing_in.push_back("subgroup_value_label");
  }
  for (auto& [name, sink] : metrics) {
    if (!plan.elides())
      for (const auto& [row, first] : tpl.repeats) sink.repeat(row, first);
    bool missing_left_out = false;
    out.set(name, sink.column(missing_left_out));
    if (missing_left_out) elided->missing_in.push_back(name);
  }
  return out;
}

}  // namespace

namespace detail {
const std::vector<std::string>& default_fixed_dims() {
  static const std::vector<std::string> dims = {"race_eth", "sex", "field", "credlevel"};
  return dims;
}
}  // namespace detail

void coerce_task_variables(TableMap& df_lookup, const std::vector<AggRule>& rules) {
  std::vector<std::string> vars;
  for (const AggRule& r : rules)
    if (std::find(vars.begin(), vars.end(), r.variable) == vars.end()) vars.push_back(r.variable);
  for (auto& [name, table] : df_lookup) {
    for (const std::string& v : vars) {
      int idx = table.index_of(v);
      if (idx < 0) continue;
      Column& c = table.col(static_cast<size_t>(idx));
      bool numeric = true;
      for (const Value& cell : c.cells())
        if (!(cell.is_missing() || cell.is_number() || cell.is_bool())) {
          numeric = false;
          break;
        }
      if (numeric) continue;
      std::vector<Value> cells = c.take_cells();
      for (Value& cell : cells) cell = cell.to_number();
      c = Column::infer(std::move(cells));
    }
  }
}

TableMap run_aggregation_with(TableMap& df_lookup, const AggregationMap& aggregation_map,
                              const std::vector<std::string>& all_fixed_dims, AggregationPath path,
                              const EarlyDrop* early, ElidedMap* elided) {
  if (all_fixed_dims.size() > MAX_FIXED_DIMS)
    throw std::invalid_argument("too many fixed dimensions");
  std::vector<AggRule> rules = parse_aggregation_map(aggregation_map);
  coerce_task_variables(df_lookup, rules);

  // Tasks that run, by dataset in the order of each dataset's first such task.
  OrderedMap<std::string, std::vector<const AggRule*>> by_dataset;
  for (const AggRule& r : rules) {
    auto it = df_lookup.find(r.dataset_name);
    if (it == df_lookup.end() || !it->second.has(r.variable)) continue;
    by_dataset[r.dataset_name].push_back(&r);
  }

  TableMap out;
  for (const auto& [name, tasks] : by_dataset) {
    const Table& t = df_lookup.at(name);
    TemplateBuilder builder(all_fixed_dims);
    for (const AggRule* r : tasks) builder.add_task(*r);
    Template tpl = builder.finish();
    const std::vector<Value> shown = _shown_texts(tpl);
    const RowPlan plan = _plan_rows(tpl, all_fixed_dims, shown, elided ? early : nullptr);
    DatasetData data(t, tpl, all_fixed_dims);
    RowAcc acc;
    acc.count.assign(tpl.keys.size(), 0);
    acc.units.assign(tpl.keys.size(), 0);
    std::vector<std::pair<std::string, MetricSink>> metrics;
    for (const AggRule* r : tasks) {
      MetricSink metric(plan, tpl.keys.size());
      bool done = path == AggregationPath::Fast && _fast_metric(*r, t, data, tpl, acc, metric);
      if (!done) _reference_metric(*r, t, tpl, all_fixed_dims, metric);
      metrics.emplace_back(r->output_column(), std::move(metric));
    }
    ElidedRows left_out;
    out.insert_or_assign(name, _assemble(tpl, all_fixed_dims, shown, plan, metrics, &left_out));
    if (plan.elides()) elided->insert_or_assign(name, std::move(left_out));
  }
  return out;
}

TableMap run_aggregation(TableMap& df_lookup, const AggregationMap& aggregation_map,
                         const std::vector<std::string>* all_fixed_dims) {
  const std::vector<std::string>& dims =
      all_fixed_dims ? *all_fixed_dims : detail::default_fixed_dims();
  return run_aggregation_with(df_lookup, aggregation_map, dims, AggregationPath::Fast);
}

TableMap run_aggregation(TableMap& df_lookup, const AggregationMap& aggregation_map,
                         const EarlyDrop& early, ElidedMap& elided) {
  return run_aggregation_with(df_lookup, aggregation_map, detail::default_fixed_dims(),
                              AggregationPath::Fast, &early, &elided);
}

}  // namespace vorn
