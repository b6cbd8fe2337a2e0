#include "aggregator/aggregation_engine.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "aggregator/exact_sum.hpp"

namespace vorn {
namespace {

constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();
constexpr size_t KEY_LEN = MAX_FIXED_DIMS + 3;
constexpr size_t SGVAR = MAX_FIXED_DIMS + 1;
constexpr size_t SGVAL = MAX_FIXED_DIMS + 2;

// An aggregate key as interned texts: dataset, the dimensions (unused slots 0), subgroup name
// and subgroup value.
using Key = std::array<TextId, KEY_LEN>;
using u128 = unsigned __int128;

struct U128Hash {
  size_t operator()(u128 k) const {
    return absl::HashOf(static_cast<uint64_t>(k), static_cast<uint64_t>(k >> 64));
  }
};

TextId _key_id(const Value& v) {
  Value k = key_text(v);
  return k.is_missing() ? intern_text("nan") : k.id();
}

const std::string OVERALL_TEXT = "Overall";

// ---------------------------------------------------------------- template

// The promised rows of one dataset in output order. Each key is packed into 128 bits: per slot
// (dataset, dimensions, subgroup name, subgroup value, most significant first) the rank of its
// text in code-point order, so the packed keys sort like the key texts.
struct Template {
  size_t slots = 0;        // 3 + number of dimensions
  int bits = 0;            // bits per slot
  std::vector<u128> keys;  // ascending; equal keys only with different labels
  std::vector<Value> labels;
  std::vector<std::pair<uint32_t, uint32_t>> repeats;  // (row, first row of the same key)
  absl::flat_hash_map<TextId, uint32_t> rank_of;
  std::vector<TextId> text_of_rank;

  uint32_t rank_at(size_t row, size_t slot) const {
    int shift = static_cast<int>(slots - 1 - slot) * bits;
    return static_cast<uint32_t>((keys[row] >> shift) & ((u128{1} << bits) - 1));
  }
  absl::flat_hash_map<u128, uint32_t, U128Hash> index;  // packed key -> first row holding it

  // The rank of a text, or -1 when no template key holds it.
  int32_t rank(TextId id) const {
    auto it = rank_of.find(id);
    return it == rank_of.end() ? -1 : static_cast<int32_t>(it->second);
  }
  int32_t find_packed(u128 packed) const {
    auto it = index.find(packed);
    return it == index.end() ? -1 : static_cast<int32_t>(it->second);
  }
  // The first row holding a key of texts, or -1.
  int32_t find(const Key& k) const {
    u128 packed = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
      size_t ks = slot == 0 ? 0 : slot == slots - 2 ? SGVAR : slot == slots - 1 ? SGVAL : slot;
      auto it = rank_of.find(k[ks]);
      if (it == rank_of.end()) return -1;
      packed = (packed << bits) | it->second;
    }
    return find_packed(packed);
  }
};

std::string _spec_signature(const AggRule& r) {
  std::string s = r.tab + '\x1f' + r.dataset_name + '\x1e';
  for (const auto& [name, values] : r.fixed_spec) {
    s += name + '\x1d';
    for (const Value& v : values)
      s += std::to_string(static_cast<int>(v.kind())) + v.to_text() + '\x1f';
  }
  s += '\x1e';
  for (const auto& [name, def] : r.subgroup_spec) {
    s += name + (def.composite ? "\x1d"
                                 "c"
                               : "\x1d"
                                 "s");
    for (const auto& c : def.constraints) s += c + '\x1c';
    for (const Value& v : def.values)
      s += std::to_string(static_cast<int>(v.kind())) + v.to_text() + '\x1f';
    s += '\x1e';
  }
  return s;
}

class TemplateBuilder {
 public:
  explicit TemplateBuilder(const std::vector<std::string>& dims) : dims_(dims) {}

  void add_task(const AggRule& r) {
    if (!seen_specs_.emplace(_spec_signature(r), true).second) return;
    const uint16_t overall = local(intern_text("-101"));
    const size_t m = r.fixed_spec.size();
    std::vector<int> dim_slot(m, -1);
    std::vector<std::vector<uint16_t>> list_codes(m);
    size_t p = 0;
    for (const auto& [name, values] : r.fixed_spec) {
      for (size_t d = 0; d < dims_.size(); ++d)
        if (dims_[d] == name) dim_slot[p] = static_cast<int>(d);
      for (const Value& v : values) list_codes[p].push_back(local(_key_id(v)));
      ++p;
    }
    std::vector<uint16_t> sub_names;
    std::vector<std::vector<uint16_t>> sub_values;
    std::vector<std::vector<Value>> sub_labels;
    std::vector<std::vector<std::vector<uint16_t>>> elements;  // tuple parts, per subgroup value
    for (const auto& [name, def] : r.subgroup_spec) {
      sub_names.push_back(local(intern_text(name)));
      sub_values.emplace_back();
      sub_labels.emplace_back();
      elements.emplace_back();
      for (const Value& v : def.values) {
        auto [value, label] = subgroup_value_and_label(v);
        sub_values.back().push_back(local(_key_id(value)));
        sub_labels.back().push_back(label);
        elements.back().emplace_back();
        if (v.is_tuple())
          for (const std::string& part : v.as_tuple())
            elements.back().back().push_back(local(intern_text(part)));
      }
    }
    const uint16_t tab = local(intern_text(r.tab)), dataset = local(intern_text(r.dataset_name));
    const uint16_t missing = local(intern_text("nan"));
    const Value overall_label(OVERALL_CODE);
    Row base{};
    for (size_t d = 0; d < dims_.size(); ++d) base[1 + d] = overall;
    visit_template(r.fixed_spec, r.subgroup_spec, [&](const RowShape& s) {
      Row k = base;
      k[0] = s.subgroup == -2 ? dataset : tab;
      for (size_t q = 0; q < m; ++q) {
        int code = s.assign[q];
        if (code == -1 || dim_slot[q] < 0) continue;
        uint16_t id;
        if (code >= 0) {
          id = list_codes[q][code];
        } else {
          const auto& parts = elements[s.subgroup][s.value];
          size_t e = static_cast<size_t>(enforced_element(code));
          id = e < parts.size() ? parts[e] : missing;
        }
        k[1 + dim_slot[q]] = id;
      }
      if (s.subgroup >= 0) {
        k[SGVAR] = sub_names[s.subgroup];
        k[SGVAL] = sub_values[s.subgroup][s.value];
        rows_.push_back(k);
        labels_.push_back(sub_labels[s.subgroup][s.value]);
      } else {
        k[SGVAR] = overall;
        k[SGVAL] = overall;
        rows_.push_back(k);
        labels_.push_back(overall_label);
      }
    });
  }

  Template finish() {
    Template t;
    t.slots = dims_.size() + 3;
    // Rank the texts in code-point order.
    std::vector<uint32_t> order(texts_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return text_of(texts_[a]) < text_of(texts_[b]); });
    std::vector<uint32_t> rank(texts_.size());
    for (size_t i = 0; i < order.size(); ++i) {
      rank[order[i]] = static_cast<uint32_t>(i);
      t.text_of_rank.push_back(texts_[order[i]]);
      t.rank_of.emplace(texts_[order[i]], static_cast<uint32_t>(i));
    }
    t.bits = std::max(1, static_cast<int>(std::bit_width(texts_.size())));
    if (static_cast<size_t>(t.bits) * t.slots > 128)
      throw std::invalid_argument("aggregation task table has too many distinct key texts");
    std::vector<std::pair<u128, uint32_t>> packed(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      u128 key = 0;
      for (size_t slot = 0; slot < t.slots; ++slot) {
        size_t ks = slot == 0             ? 0
                    : slot == t.slots - 2 ? SGVAR
                    : slot == t.slots - 1 ? SGVAL
                                          : slot;
        key = (key << t.bits) | rank[rows_[i][ks]];
      }
      packed[i] = {key, static_cast<uint32_t>(i)};
    }
    std::sort(packed.begin(), packed.end());
    // Exact repetitions go; the same key with another label stays as a repeat of its first row.
    size_t run_start = 0;
    for (size_t i = 0; i < packed.size(); ++i) {
      const auto& [key, src] = packed[i];
      const Value& label = labels_[src];
      if (!t.keys.empty() && t.keys.back() == key) {
        bool seen = false;
        for (size_t j = run_start; j < t.keys.size() && !seen; ++j)
          seen = t.labels[j].same_key(label);
        if (seen) continue;
        t.repeats.emplace_back(static_cast<uint32_t>(t.keys.size()),
                               static_cast<uint32_t>(run_start));
      } else {
        run_start = t.keys.size();
        t.index.emplace(key, static_cast<uint32_t>(run_start));
      }
      t.keys.push_back(key);
      t.labels.push_back(label);
    }
    return t;
  }

 private:
  using Row = std::array<uint16_t, KEY_LEN>;

  uint16_t local(TextId id) {
    auto [it, fresh] = local_of_.emplace(id, static_cast<uint16_t>(texts_.size()));
    if (fresh) {
      if (texts_.size() >= 0xffff)
        throw std::invalid_argument("aggregation task table has too many distinct key texts");
      texts_.push_back(id);
    }
    return it->second;
  }

  const std::vector<std::string>& dims_;
  absl::flat_hash_map<std::string, bool> seen_specs_;
  absl::flat_hash_map<TextId, uint16_t> local_of_;
  std::vector<TextId> texts_;
  std::vector<Row> rows_;
  std::vector<Value> labels_;
};

// ---------------------------------------------------------------- encoded columns

// A column as small codes: 0 for missing, otherwise an index into `text` (its key texts).
struct Codes {
  std::vector<uint32_t> code;
  std::vector<TextId> text{0};
};

Codes _encode(const Table& t, const std::string& name, bool subgroup) {
  Codes c;
  c.code.assign(t.num_rows(), 0);
  int idx = t.index_of(name);
  if (idx < 0) return c;
  const Column& col = t.col(static_cast<size_t>(idx));
  absl::flat_hash_map<Value, uint32_t, ValueHash, ValueKeyEq> by_value;
  absl::flat_hash_map<TextId, uint32_t> by_text;
  for (size_t r = 0; r < col.size(); ++r) {
    const Value& v = col[r];
    if (v.is_missing()) continue;
    auto it = by_value.find(v);
    if (it == by_value.end()) {
      Value k = key_text(subgroup ? extract_subgroup_bin(v) : normalize_bin_value(v));
      uint32_t code = 0;
      if (!k.is_missing()) {
        auto [jt, fresh] = by_text.emplace(k.id(), static_cast<uint32_t>(c.text.size()));
        if (fresh) c.text.push_back(k.id());
        code = jt->second;
      }
      it = by_value.emplace(v, code).first;
    }
    c.code[r] = it->second;
  }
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
    absl::flat_hash_map<uint64_t, uint32_t> sparse_map;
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
    f.overall_rank = tpl_.rank(intern_text("-101"));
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

// ---------------------------------------------------------------- metrics

enum class Func { Count, Sum, Mean };

Func _func(const std::string& f) {
  if (f == "count") return Func::Count;
  if (f == "sum") return Func::Sum;
  if (f == "mean") return Func::Mean;
  throw std::invalid_argument("Unknown aggregation function: " + f);
}

bool _int_sums(const Column& c) {
  return c.dtype == Dtype::Int || c.dtype == Dtype::Bool;
}

// Per template row accumulators, reused across the tasks of a dataset.
struct RowAcc {
  std::vector<int64_t> count;
  std::vector<__int128> units;
  std::vector<uint32_t> touched;
};

// Computes one task's metric column over the template rows; false when its values need the
// general exact summation (the caller then goes group by group).
bool _fast_metric(const AggRule& r, const Table& t, DatasetData& data, const Template& tpl,
                  RowAcc& acc, std::vector<Value>& metric) {
  const Func func = _func(r.func);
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
  const bool sums = func != Func::Count;
  FixedGrid grid{true, 0};
  std::vector<__int128> units;
  if (sums) {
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
  for (size_t d = 0; d < data.num_dims(); ++d) overall[1 + d] = intern_text("-101");
  overall[SGVAR] = overall[SGVAL] = intern_text("-101");
  const int32_t overall_row = tpl.find(overall);
  const bool int_sums = _int_sums(col);
  auto emit = [&](uint32_t tr) {
    int64_t cnt = acc.count[tr];
    switch (func) {
      case Func::Count:
        metric[tr] = Value::integer(cnt);
        break;
      case Func::Sum:
        if (int_sums && grid.exponent >= 0)
          metric[tr] = Value::integer(static_cast<int64_t>(acc.units[tr] << grid.exponent));
        else
          metric[tr] = Value::real(from_grid(acc.units[tr], grid));
        break;
      case Func::Mean:
        metric[tr] = cnt > 0
                         ? Value::real(from_grid(acc.units[tr], grid) / static_cast<double>(cnt))
                         : Value();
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
                       const std::vector<std::string>& dims, std::vector<Value>& metric) {
  Table agg = _aggregate_for_rule(t, r, dims);
  const Column& ds = agg.col("dataset");
  std::vector<const Column*> dc;
  for (const auto& d : dims) dc.push_back(&agg.col(d));
  const Column& sv = agg.col("subgroup_variable");
  const Column& sval = agg.col("subgroup_value");
  const Column& m = agg.col(r.variable);
  for (size_t row = 0; row < agg.num_rows(); ++row) {
    Key k{};
    k[0] = _key_id(ds[row]);
    for (size_t d = 0; d < dims.size(); ++d) k[1 + d] = _key_id((*dc[d])[row]);
    k[SGVAR] = _key_id(sv[row]);
    k[SGVAL] = _key_id(sval[row]);
    int32_t tr = tpl.find(k);
    if (tr >= 0) metric[tr] = m[row];
  }
}

Column _metric_column(std::vector<Value> cells) {
  bool any_missing = false, all_int = true;
  for (const Value& v : cells) {
    if (v.is_missing())
      any_missing = true;
    else if (!v.is_int())
      all_int = false;
  }
  if (all_int && !any_missing) return Column(std::move(cells), Dtype::Int);
  for (Value& v : cells)
    if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  return Column(std::move(cells), Dtype::Real);
}

Table _assemble(const Template& tpl, const std::vector<std::string>& dims,
                std::vector<std::pair<std::string, std::vector<Value>>>& metrics) {
  const size_t n = tpl.keys.size();
  std::vector<Value> shown;
  for (TextId id : tpl.text_of_rank)
    shown.push_back(text_of(id) == "-101" ? Value(OVERALL_TEXT) : Value::from_text_id(id));
  Table out;
  auto key_col = [&](size_t slot) {
    std::vector<Value> cells(n);
    for (size_t i = 0; i < n; ++i) cells[i] = shown[tpl.rank_at(i, slot)];
    return Column(std::move(cells), Dtype::Object);
  };
  out.set("dataset", key_col(0));
  for (size_t d = 0; d < dims.size(); ++d) out.set(dims[d], key_col(1 + d));
  out.set("subgroup_variable", key_col(tpl.slots - 2));
  out.set("subgroup_value", key_col(tpl.slots - 1));
  std::vector<Value> labels(n);
  for (size_t i = 0; i < n; ++i) {
    const Value& l = tpl.labels[i];
    bool overall =
        (l.is_number() && l.number() == OVERALL_CODE) || (l.is_text() && l.as_text() == "-101");
    labels[i] = overall ? Value(OVERALL_TEXT) : l;
  }
  out.set("subgroup_value_label", Column(std::move(labels), Dtype::Object));
  for (auto& [name, cells] : metrics) {
    for (const auto& [row, first] : tpl.repeats) cells[row] = cells[first];
    out.set(name, _metric_column(std::move(cells)));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& default_fixed_dims() {
  static const std::vector<std::string> dims = {"race_eth", "sex", "field", "credlevel"};
  return dims;
}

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
      for (const Value& cell : c.cells)
        if (!(cell.is_missing() || cell.is_number() || cell.is_bool())) {
          numeric = false;
          break;
        }
      if (numeric) continue;
      for (Value& cell : c.cells) cell = cell.to_number();
      c.retype();
    }
  }
}

namespace {

struct GroupKey {
  std::array<Value, MAX_FIXED_DIMS + 1> v;
  bool operator==(const GroupKey& o) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (!v[i].same_key(o.v[i])) return false;
    return true;
  }
};
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    size_t h = 0;
    for (const Value& x : k.v) h = h * 1000003u ^ x.hash();
    return h;
  }
};
struct GroupAcc {
  int64_t count = 0;
  ExactSum sum;
};

}  // namespace

Table _aggregate_for_rule(const Table& df, const AggRule& rule,
                          const std::vector<std::string>& all_fixed_dims) {
  const Func func = _func(rule.func);
  const Column& var = df.col(rule.variable);
  const bool int_sums = _int_sums(var);
  std::vector<size_t> kept;
  for (size_t r = 0; r < df.num_rows(); ++r) {
    double x = var[r].number();
    if (rule.include_zero ? x >= 0 : x > 0) kept.push_back(r);
  }
  std::vector<std::string> fixed;
  for (const auto& kv : rule.fixed_spec) fixed.push_back(kv.first);
  const size_t m = fixed.size();
  auto dim_value = [&](const std::string& d, size_t r) {
    return df.has(d) ? normalize_bin_value(df.col(d)[r]) : Value();
  };

  std::vector<Value> c_ds, c_sv, c_sval, c_metric;
  std::vector<std::vector<Value>> c_dims(all_fixed_dims.size());
  auto run = [&](const std::vector<size_t>& rows, const std::string* sg, uint32_t mask,
                 bool always) {
    absl::flat_hash_map<GroupKey, size_t, GroupKeyHash> index;
    std::vector<std::pair<GroupKey, GroupAcc>> groups;
    for (size_t r : rows) {
      GroupKey k;
      bool skip = false;
      for (size_t q = 0; q < m; ++q)
        if (mask & (1u << q)) {
          k.v[q] = dim_value(fixed[q], r);
          if (k.v[q].is_missing()) skip = true;
        }
      if (skip) continue;
      if (sg) k.v[MAX_FIXED_DIMS] = extract_subgroup_bin(df.col(*sg)[r]);
      auto [it, fresh] = index.emplace(k, groups.size());
      if (fresh) groups.emplace_back(k, GroupAcc{});
      GroupAcc& a = groups[it->second].second;
      ++a.count;
      a.sum.add(var[r].number());
    }
    if (groups.empty() && always) groups.emplace_back(GroupKey{}, GroupAcc{});
    for (auto& [k, a] : groups) {
      c_ds.emplace_back(rule.tab);
      for (size_t d = 0; d < all_fixed_dims.size(); ++d) {
        Value v(OVERALL_CODE);
        for (size_t q = 0; q < m; ++q)
          if ((mask & (1u << q)) && fixed[q] == all_fixed_dims[d]) v = k.v[q];
        c_dims[d].push_back(v);
      }
      c_sv.push_back(sg ? Value(*sg) : Value(OVERALL_CODE));
      c_sval.push_back(sg ? k.v[MAX_FIXED_DIMS] : Value(OVERALL_CODE));
      double s = a.sum.result();
      switch (func) {
        case Func::Count:
          c_metric.push_back(Value::integer(a.count));
          break;
        case Func::Sum:
          c_metric.push_back(int_sums ? Value::integer(static_cast<int64_t>(s)) : Value::real(s));
          break;
        case Func::Mean:
          c_metric.push_back(a.count ? Value::real(s / static_cast<double>(a.count)) : Value());
          break;
      }
    }
  };
  const uint32_t masks = 1u << m;
  for (const auto& [sg, def] : rule.subgroup_spec) {
    if (!df.has(sg)) continue;
    std::vector<size_t> rows;
    for (size_t r : kept)
      if (!df.col(sg)[r].is_missing()) rows.push_back(r);
    if (rows.empty()) continue;
    for (uint32_t mask = 0; mask < masks; ++mask) run(rows, &sg, mask, false);
  }
  for (uint32_t mask = 0; mask < masks; ++mask) run(kept, nullptr, mask, mask == 0);

  Table out;
  out.set("dataset", Column(std::move(c_ds)));
  for (size_t d = 0; d < all_fixed_dims.size(); ++d)
    out.set(all_fixed_dims[d], Column(std::move(c_dims[d])));
  out.set("subgroup_variable", Column(std::move(c_sv)));
  out.set("subgroup_value", Column(std::move(c_sval)));
  out.set(rule.variable, _metric_column(std::move(c_metric)));
  return out;
}

TableMap run_aggregation_with(TableMap& df_lookup, const AggregationMap& aggregation_map,
                              const std::vector<std::string>& all_fixed_dims,
                              AggregationPath path) {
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
    DatasetData data(t, tpl, all_fixed_dims);
    RowAcc acc;
    acc.count.assign(tpl.keys.size(), 0);
    acc.units.assign(tpl.keys.size(), 0);
    std::vector<std::pair<std::string, std::vector<Value>>> metrics;
    for (const AggRule* r : tasks) {
      std::vector<Value> metric(tpl.keys.size());
      bool done = path == AggregationPath::Fast && _fast_metric(*r, t, data, tpl, acc, metric);
      if (!done) _reference_metric(*r, t, tpl, all_fixed_dims, metric);
      metrics.emplace_back(r->output_column(), std::move(metric));
    }
    out.insert_or_assign(name, _assemble(tpl, all_fixed_dims, metrics));
  }
  return out;
}

TableMap run_aggregation(TableMap& df_lookup, const AggregationMap* aggregation_map,
                         const BlankStatus& blank_status,
                         const std::vector<std::string>* all_fixed_dims) {
  const std::vector<std::string>& dims = all_fixed_dims ? *all_fixed_dims : default_fixed_dims();
  if (aggregation_map)
    return run_aggregation_with(df_lookup, *aggregation_map, dims, AggregationPath::Fast);
  return run_aggregation_with(df_lookup, vorn::aggregation_map(blank_status), dims,
                              AggregationPath::Fast);
}

}  // namespace vorn
