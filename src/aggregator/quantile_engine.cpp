#include "aggregator/quantile_engine.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "aggregator/template_expansion.hpp"
#include "core/key_codes.hpp"
#include "core/memo.hpp"
#include "core/number_text.hpp"
#include "core/radix_sort.hpp"
#include "core/status_codes.hpp"
#include "utils/quantiles.hpp"

namespace vorn {

namespace detail {
std::optional<std::array<double, 6>> quintile_cut_points(const std::vector<double>& sorted) {
  if (sorted.empty()) return std::nullopt;
  std::array<double, 6> cuts{};
  for (int k = 0; k <= 5; ++k) cuts[k] = interpolated_quantile(sorted, static_cast<double>(k) / 5);
  return cuts;
}
}  // namespace detail

namespace {

// A dimension as codes of its distinct values; an absent column is all missing.
ColumnCodes _encode(const Table& t, const std::string& name) {
  int idx = t.index_of(name);
  if (idx >= 0) return encode_column(t.col(static_cast<size_t>(idx)));
  ColumnCodes c;
  c.code.assign(t.num_rows(), 0);
  c.value.push_back(Value());
  return c;
}

// The distinct value combinations of a subset of dimensions over all rows, in order of first
// appearance; `usable` is false for a combination holding a missing value (it equals no row).
struct Combos {
  std::vector<uint32_t> of_row;
  std::vector<std::vector<Value>> values;
  std::vector<bool> usable;
};

Combos _combos(const std::vector<const ColumnCodes*>& dims, size_t nrows) {
  Combos c;
  c.of_row.assign(nrows, 0);
  if (dims.empty()) {
    c.values.emplace_back();
    c.usable.push_back(true);
    return c;
  }
  // The codes as one mixed-radix number, or as bytes when that could pass 64 bits.
  double total = 1;
  for (const ColumnCodes* d : dims) total *= static_cast<double>(d->value.size());
  const bool wide = total > 9e18;
  absl::flat_hash_map<uint64_t, uint32_t> narrow_index;
  absl::flat_hash_map<std::string, uint32_t> wide_index;
  std::string wide_key;
  for (size_t r = 0; r < nrows; ++r) {
    const uint32_t next = static_cast<uint32_t>(c.values.size());
    std::pair<uint32_t*, bool> found;
    if (wide) {
      wide_key.clear();
      for (const ColumnCodes* d : dims)
        wide_key.append(reinterpret_cast<const char*>(&d->code[r]), sizeof(uint32_t));
      auto [jt, fresh] = wide_index.emplace(wide_key, next);
      found = {&jt->second, fresh};
    } else {
      uint64_t k = 0;
      for (const ColumnCodes* d : dims) k = k * d->value.size() + d->code[r];
      auto [jt, fresh] = narrow_index.emplace(k, next);
      found = {&jt->second, fresh};
    }
    if (found.second) {
      std::vector<Value> vals;
      bool usable = true;
      for (const ColumnCodes* d : dims) {
        vals.push_back(d->value[d->code[r]]);
        usable = usable && !vals.back().is_missing();
      }
      c.values.push_back(std::move(vals));
      c.usable.push_back(usable);
    }
    c.of_row[r] = *found.first;
  }
  return c;
}

bool _in(const Value& v, const ValueList& list) {
  for (const Value& x : list)
    if (v == x) return true;
  return false;
}

// One frame: rows of (dimension values, bin) with the low and high cut points.
struct Frame {
  std::vector<std::vector<Value>> dims;  // per engine dimension, per row
  std::vector<int> bin;
  std::vector<Value> low, high;
};

// Integer texts for engine dimensions whose cells all read as numbers.
void _integer_texts(Frame& f) {
  for (auto& cells : f.dims) {
    // A dimension holds a few codes down many rows: each text is read as a number once.
    absl::flat_hash_map<TextId, Value> number_of_text;
    auto number = [&](const Value& v) {
      if (!v.is_text()) return v.to_number();
      return memoized(number_of_text, v.id(), [&] { return v.to_number(); });
    };
    bool numeric = true;
    for (const Value& v : cells) numeric = numeric && !number(v).is_missing();
    if (!numeric) continue;
    // ... and each integer's text is made once.
    absl::flat_hash_map<int64_t, Value> text_of_int;
    for (Value& v : cells) {
      Value n = number(v);
      if (n.is_real() && !(std::fabs(n.as_real()) < 9.2e18))
        throw std::out_of_range("quantile dimension value out of the integer range: " +
                                v.to_text());
      int64_t i = n.is_int() ? n.as_int() : static_cast<int64_t>(std::trunc(n.as_real()));
      v = memoized(text_of_int, i, [&] { return Value::text(format_int(i)); });
    }
  }
}

// The keys of a join's rows, `width` values each, end to end, found by row number; row PROBE is
// the key being looked up.
struct RowKeys {
  static constexpr uint32_t PROBE = UINT32_MAX;
  size_t width = 0;
  std::vector<Value> flat;
  std::vector<Value> probe;

  const Value* row(uint32_t r) const {
    return r == PROBE ? probe.data() : flat.data() + size_t{r} * width;
  }
  size_t rows() const { return width ? flat.size() / width : 0; }
};

struct RowHash {
  const RowKeys* keys;
  size_t operator()(uint32_t r) const {
    const Value* k = keys->row(r);
    size_t h = 0;
    for (size_t i = 0; i < keys->width; ++i) h = h * 1000003u ^ k[i].hash();
    return h;
  }
};
struct RowEq {
  const RowKeys* keys;
  bool operator()(uint32_t a, uint32_t b) const {
    const Value* x = keys->row(a);
    const Value* y = keys->row(b);
    for (size_t i = 0; i < keys->width; ++i)
      if (!x[i].same_key(y[i])) return false;
    return true;
  }
};

std::string _label(int bin) {
  return bin == UNKNOWN_CODE ? "Unknown" : "QT" + std::to_string(bin);
}

// The engine dimensions: the sorted union of every task's fixed keys.
std::vector<std::string> _engine_dims(const QuantileMap& quantile_map) {
  std::set<std::string> dim_set;
  for (const auto& [ds, sections] : quantile_map)
    for (const auto& [sec, tasks] : sections)
      for (const auto& [key, def] : tasks)
        for (const auto& kv : def.fixed) dim_set.insert(kv.first);
  return {dim_set.begin(), dim_set.end()};
}

// The stacked result columns of one dataset, created in order of first use.
struct Stacked {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::vector<Value>> cols;  // references stay valid
  size_t total = 0;

  std::vector<Value>& column(const std::string& name) {
    auto [it, fresh] = cols.emplace(name, std::vector<Value>());
    if (fresh) names.push_back(name);
    it->second.resize(total);
    return it->second;
  }
};

// The run over one dataset: its codes and combinations are shared by all its tasks.
struct DatasetRun {
  const Table& d;
  const std::vector<std::string>& dims;
  size_t n = 0;
  std::unordered_map<std::string, ColumnCodes> codes;  // node-based: pointers stay valid
  std::unordered_map<std::string, Combos> combo_cache;
  Stacked out;
};

// One task over one dataset: the rows it reads, the subsets of its fixed keys and its frames.
struct TaskRun {
  const Column& score;
  std::vector<std::string> fixed;
  std::vector<bool> meets;     // the row meets every constraint
  std::vector<bool> sentinel;  // the row meets them and its score is a not-applicable code
  std::vector<std::vector<int>> subsets;
  std::vector<const Combos*> subset_combos;
  std::vector<Frame> frames;
  std::vector<std::string> frame_names;
};

// Plan: the task's row masks and the combinations of each subset of its fixed keys (empty, then
// by size in combination order).
void _plan_task(DatasetRun& run, const QuantTaskDef& def, TaskRun& task) {
  const Table& d = run.d;
  const size_t n = run.n;
  for (const auto& kv : def.fixed) task.fixed.push_back(kv.first);
  for (const auto& f : task.fixed)
    if (!run.codes.contains(f)) run.codes.emplace(f, _encode(d, f));
  task.meets.assign(n, true);
  for (const auto& [c, allowed] : def.constraints) {
    int ci = d.index_of(c);
    for (size_t r = 0; r < n; ++r)
      task.meets[r] = task.meets[r] && ci >= 0 && _in(d.col(static_cast<size_t>(ci))[r], allowed);
  }
  task.sentinel.resize(n);
  for (size_t r = 0; r < n; ++r) {
    double x = task.score[r].number();
    task.sentinel[r] = task.meets[r] && (x == NOT_APPLICABLE_CODE || x == UNKNOWN_CODE);
  }
  task.subsets = {{}};
  for (auto& s : nonempty_subsets(static_cast<int>(task.fixed.size()))) task.subsets.push_back(s);
  for (const auto& s : task.subsets) {
    std::string ck;
    std::vector<const ColumnCodes*> dc;
    for (int p : s) {
      ck += task.fixed[p] + '\x1f';
      dc.push_back(&run.codes.at(task.fixed[p]));
    }
    auto it = run.combo_cache.find(ck);
    if (it == run.combo_cache.end()) it = run.combo_cache.emplace(ck, _combos(dc, n)).first;
    task.subset_combos.push_back(&it->second);
  }
}

// The rows of one filter value: (score, row) of the scored rows ascending, and the sentinel rows.
struct Slice {
  std::vector<std::pair<double, uint32_t>> scored;
  std::vector<uint32_t> sentinel_rows;
};

void _slice(const DatasetRun& run, const TaskRun& task, const Column& fc, const Value& x,
            Slice& s) {
  // The scored rows, taken in row order, sorted by score: a stable sort by a key that orders
  // as the score does gives the (score, row) order.
  std::vector<uint64_t> keys;
  std::vector<uint32_t> rows;
  for (size_t r = 0; r < run.n; ++r) {
    if (!(fc[r] == x)) continue;
    if (task.sentinel[r]) {
      s.sentinel_rows.push_back(static_cast<uint32_t>(r));
      continue;
    }
    double v = task.score[r].number();
    if (task.meets[r] && !std::isnan(v)) {
      keys.push_back(real_order_key(v));
      rows.push_back(static_cast<uint32_t>(r));
    }
  }
  sort_keyed(keys, rows);
  s.scored.reserve(rows.size());
  for (uint32_t r : rows) s.scored.emplace_back(task.score[r].number(), r);
}

// Bin: the frame rows of one subset of the fixed keys, five quintile rows per combination and
// an unknown row where sentinel rows fall in a usable combination.
void _bin_subset(const DatasetRun& run, const TaskRun& task, size_t si, const Slice& s, Frame& fr) {
  const Combos& cb = *task.subset_combos[si];
  const std::vector<int>& subset = task.subsets[si];
  const size_t nc = cb.values.size();
  const size_t nd = run.dims.size();
  // Values of each combination, ascending: a counting sort of the sorted slice.
  std::vector<uint32_t> start(nc + 1, 0);
  for (const auto& [v, r] : s.scored) ++start[cb.of_row[r] + 1];
  for (size_t c = 0; c < nc; ++c) start[c + 1] += start[c];
  std::vector<double> bucketed(s.scored.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (const auto& [v, r] : s.scored) bucketed[fill[cb.of_row[r]]++] = v;
  std::vector<bool> unknown(nc, false);
  for (uint32_t r : s.sentinel_rows) unknown[cb.of_row[r]] = true;
  std::vector<double> vals;
  for (size_t c = 0; c < nc; ++c) {
    std::optional<std::array<double, 6>> cuts;
    if (cb.usable[c]) {
      vals.assign(bucketed.begin() + start[c], bucketed.begin() + start[c + 1]);
      cuts = detail::quintile_cut_points(vals);
    }
    auto emit = [&](int bin, Value low, Value high) {
      for (size_t e = 0; e < nd; ++e) {
        Value v(OVERALL_CODE);
        for (size_t q = 0; q < subset.size(); ++q)
          if (task.fixed[subset[q]] == run.dims[e]) v = cb.values[c][q];
        fr.dims[e].push_back(v);
      }
      fr.bin.push_back(bin);
      fr.low.push_back(low);
      fr.high.push_back(high);
    };
    for (int k = 1; k <= 5; ++k)
      emit(k, cuts ? Value((*cuts)[k - 1]) : Value(), cuts ? Value((*cuts)[k]) : Value());
    if (cb.usable[c] && unknown[c])
      emit(UNKNOWN_CODE, Value(double{UNKNOWN_CODE}), Value(double{UNKNOWN_CODE}));
  }
}

// Frames: one per value of each filter column the dataset has.
void _build_frames(const DatasetRun& run, const QuantTaskDef& def, TaskRun& task) {
  for (const auto& [f, values] : def.filters) {
    int fi = run.d.index_of(f);
    if (fi < 0) continue;
    const Column& fc = run.d.col(static_cast<size_t>(fi));
    for (const Value& x : values) {
      task.frame_names.push_back(values.size() == 1 ? f : f + "_" + x.to_text());
      Slice s;
      _slice(run, task, fc, x, s);
      Frame fr;
      fr.dims.assign(run.dims.size(), {});
      for (size_t si = 0; si < task.subsets.size(); ++si) _bin_subset(run, task, si, s, fr);
      _integer_texts(fr);
      task.frames.push_back(std::move(fr));
    }
  }
}

// The full outer join of a task's frames on the dimensions and the bin.
struct Joined {
  RowKeys keys;
  std::vector<std::vector<std::pair<Value, Value>>> cells;  // per frame, per joined row
};

void _join_frames(const TaskRun& task, size_t nd, Joined& j) {
  RowKeys& keys = j.keys;
  keys.width = nd + 1;
  keys.probe.resize(nd + 1);
  absl::flat_hash_set<uint32_t, RowHash, RowEq> index(0, RowHash{&keys}, RowEq{&keys});
  j.cells.resize(task.frames.size());
  for (size_t fi = 0; fi < task.frames.size(); ++fi) {
    const Frame& fr = task.frames[fi];
    for (size_t r = 0; r < fr.bin.size(); ++r) {
      for (size_t e = 0; e < nd; ++e) keys.probe[e] = fr.dims[e][r];
      keys.probe[nd] = Value(fr.bin[r]);
      uint32_t row;
      if (auto it = index.find(RowKeys::PROBE); it != index.end()) {
        row = *it;
      } else {
        row = static_cast<uint32_t>(keys.rows());
        keys.flat.insert(keys.flat.end(), keys.probe.begin(), keys.probe.end());
        index.insert(row);
        for (auto& c : j.cells) c.emplace_back();
      }
      j.cells[fi][row] = {fr.low[r], fr.high[r]};
    }
  }
}

// Emit: the joined rows appended to the dataset's stacked columns.
void _emit_task(DatasetRun& run, const TaskRun& task, const Joined& j, const std::string& ds,
                const std::string& variable) {
  Stacked& out = run.out;
  const size_t nd = run.dims.size();
  const size_t rows = j.keys.rows();
  const size_t base = out.total;
  out.total += rows;
  for (size_t e = 0; e <= nd; ++e) {
    auto& col = out.column(e < nd ? run.dims[e] : "subgroup_value");
    for (size_t r = 0; r < rows; ++r) col[base + r] = j.keys.row(static_cast<uint32_t>(r))[e];
  }
  for (size_t fi = 0; fi < task.frames.size(); ++fi) {
    auto& lo = out.column(task.frame_names[fi] + "_low");
    for (size_t r = 0; r < rows; ++r) lo[base + r] = j.cells[fi][r].first;
    auto& hi = out.column(task.frame_names[fi] + "_high");
    for (size_t r = 0; r < rows; ++r) hi[base + r] = j.cells[fi][r].second;
  }
  auto& dcol = out.column("dataset");
  auto& vcol = out.column("subgroup_variable");
  auto& lcol = out.column("subgroup_value_label");
  const Value dataset(ds), subgroup(variable + "_5");
  absl::flat_hash_map<int64_t, Value> label_of_bin;
  for (size_t r = 0; r < rows; ++r) {
    dcol[base + r] = dataset;
    vcol[base + r] = subgroup;
    const int64_t bin = j.keys.row(static_cast<uint32_t>(r))[nd].as_int();
    lcol[base + r] =
        memoized(label_of_bin, bin, [&] { return Value(_label(static_cast<int>(bin))); });
  }
}

// The dataset's table: "Overall" in the open dimensions and each column's type.
Table _finish(DatasetRun& run) {
  Stacked& out = run.out;
  Table t;
  t.set_num_rows(out.total);
  for (const auto& name : out.names) {
    std::vector<Value>& cells = out.cols.at(name);
    cells.resize(out.total);
    bool is_dim = std::find(run.dims.begin(), run.dims.end(), name) != run.dims.end();
    const Value overall("Overall"), overall_key(OVERALL_KEY);
    if (is_dim)
      for (Value& v : cells)
        if ((v.is_number() && v.number() == OVERALL_CODE) || v == overall_key) v = overall;
    Dtype dt = Dtype::Object;
    if (name == "subgroup_value") dt = Dtype::Int;
    if (name.size() > 4 && (name.ends_with("_low") || name.ends_with("_high"))) dt = Dtype::Real;
    t.set(name, Column(std::move(cells), dt));
  }
  return t;
}

}  // namespace

TableMap run_quantiles(const TableMap& df_lookups, const QuantileMap& quantile_map) {
  const std::vector<std::string> dims = _engine_dims(quantile_map);
  TableMap out;
  for (const auto& [ds, sections] : quantile_map) {
    auto dit = df_lookups.find(ds);
    if (dit == df_lookups.end()) continue;
    DatasetRun run{dit->second, dims, dit->second.num_rows(), {}, {}, {}};
    for (const auto& dname : dims) run.out.column(dname);
    run.out.column("subgroup_value");
    for (const auto& [sec, tasks] : sections)
      for (const auto& [key, def] : tasks) {
        if (def.filters.empty() || !run.d.has(key.variable)) continue;
        TaskRun task{run.d.col(key.variable), {}, {}, {}, {}, {}, {}, {}};
        _plan_task(run, def, task);
        _build_frames(run, def, task);
        if (task.frames.empty()) continue;
        Joined joined;
        _join_frames(task, dims.size(), joined);
        _emit_task(run, task, joined, ds, key.variable);
      }
    out.insert_or_assign(ds, _finish(run));
  }
  return out;
}

}  // namespace vorn
