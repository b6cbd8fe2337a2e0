#include "aggregator/quantile_engine.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "aggregator/template_expansion.hpp"
#include "core/key_codes.hpp"
#include "core/number_text.hpp"
#include "core/status_codes.hpp"
#include "utils/quantiles.hpp"

namespace vorn {

std::optional<std::array<double, 6>> quintile_cut_points(const std::vector<double>& sorted) {
  if (sorted.empty()) return std::nullopt;
  std::array<double, 6> cuts{};
  for (int k = 0; k <= 5; ++k) cuts[k] = interpolated_quantile(sorted, static_cast<double>(k) / 5);
  return cuts;
}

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
    bool numeric = true;
    for (const Value& v : cells) numeric = numeric && !v.to_number().is_missing();
    if (!numeric) continue;
    for (Value& v : cells) {
      Value n = v.to_number();
      if (n.is_real() && !(std::fabs(n.as_real()) < 9.2e18))
        throw std::out_of_range("quantile dimension value out of the integer range: " +
                                v.to_text());
      int64_t i = n.is_int() ? n.as_int() : static_cast<int64_t>(std::trunc(n.as_real()));
      v = Value::text(format_int(i));
    }
  }
}

struct KeyHash {
  size_t operator()(const std::vector<Value>& k) const {
    size_t h = 0;
    for (const Value& v : k) h = h * 1000003u ^ v.hash();
    return h;
  }
};
struct KeyEq {
  bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!a[i].same_key(b[i])) return false;
    return true;
  }
};

std::string _label(int bin) {
  return bin == UNKNOWN_CODE ? "Unknown" : "QT" + std::to_string(bin);
}

}  // namespace

TableMap run_quantiles(const TableMap& df_lookups, const QuantileMap& quantile_map) {
  std::set<std::string> dim_set;
  for (const auto& [ds, sections] : quantile_map)
    for (const auto& [sec, tasks] : sections)
      for (const auto& [key, def] : tasks)
        for (const auto& kv : def.fixed) dim_set.insert(kv.first);
  const std::vector<std::string> dims(dim_set.begin(), dim_set.end());
  const size_t nd = dims.size();

  TableMap out;
  for (const auto& [ds, sections] : quantile_map) {
    auto dit = df_lookups.find(ds);
    if (dit == df_lookups.end()) continue;
    const Table& d = dit->second;
    const size_t n = d.num_rows();
    std::unordered_map<std::string, ColumnCodes> codes;  // node-based: pointers stay valid
    std::unordered_map<std::string, Combos> combo_cache;

    // Stacked result columns, created in order of first use.
    std::vector<std::string> names;
    std::unordered_map<std::string, std::vector<Value>> cols;  // references stay valid
    size_t total = 0;
    auto column = [&](const std::string& name) -> std::vector<Value>& {
      auto [it, fresh] = cols.emplace(name, std::vector<Value>());
      if (fresh) names.push_back(name);
      it->second.resize(total);
      return it->second;
    };
    for (const auto& dname : dims) column(dname);
    column("subgroup_value");

    for (const auto& [sec, tasks] : sections)
      for (const auto& [key, def] : tasks) {
        if (def.filters.empty() || !d.has(key.variable)) continue;
        const Column& score = d.col(key.variable);
        std::vector<std::string> fixed;
        for (const auto& kv : def.fixed) fixed.push_back(kv.first);
        for (const auto& f : fixed)
          if (!codes.contains(f)) codes.emplace(f, _encode(d, f));
        std::vector<bool> meets(n, true);
        for (const auto& [c, allowed] : def.constraints) {
          int ci = d.index_of(c);
          for (size_t r = 0; r < n; ++r)
            meets[r] = meets[r] && ci >= 0 && _in(d.col(static_cast<size_t>(ci))[r], allowed);
        }
        std::vector<bool> sentinel(n);
        for (size_t r = 0; r < n; ++r) {
          double x = score[r].number();
          sentinel[r] = meets[r] && (x == NOT_APPLICABLE_CODE || x == UNKNOWN_CODE);
        }
        // The subsets of the fixed keys: empty, then by size in combination order.
        std::vector<std::vector<int>> subsets = {{}};
        for (auto& s : nonempty_subsets(static_cast<int>(fixed.size()))) subsets.push_back(s);
        std::vector<const Combos*> subset_combos;
        for (const auto& s : subsets) {
          std::string ck;
          std::vector<const ColumnCodes*> dc;
          for (int p : s) {
            ck += fixed[p] + '\x1f';
            dc.push_back(&codes.at(fixed[p]));
          }
          auto it = combo_cache.find(ck);
          if (it == combo_cache.end()) it = combo_cache.emplace(ck, _combos(dc, n)).first;
          subset_combos.push_back(&it->second);
        }

        std::vector<Frame> frames;
        std::vector<std::string> frame_names;
        for (const auto& [f, values] : def.filters) {
          int fi = d.index_of(f);
          if (fi < 0) continue;
          const Column& fc = d.col(static_cast<size_t>(fi));
          for (const Value& x : values) {
            frame_names.push_back(values.size() == 1 ? f : f + "_" + x.to_text());
            std::vector<std::pair<double, uint32_t>> slice;
            std::vector<uint32_t> sentinel_rows;
            for (size_t r = 0; r < n; ++r) {
              if (!(fc[r] == x)) continue;
              if (sentinel[r]) {
                sentinel_rows.push_back(static_cast<uint32_t>(r));
                continue;
              }
              double v = score[r].number();
              if (meets[r] && !std::isnan(v)) slice.emplace_back(v, static_cast<uint32_t>(r));
            }
            std::sort(slice.begin(), slice.end());
            Frame fr;
            fr.dims.assign(nd, {});
            for (size_t si = 0; si < subsets.size(); ++si) {
              const Combos& cb = *subset_combos[si];
              const size_t nc = cb.values.size();
              // Values of each combination, ascending: a counting sort of the sorted slice.
              std::vector<uint32_t> start(nc + 1, 0);
              for (const auto& [v, r] : slice) ++start[cb.of_row[r] + 1];
              for (size_t c = 0; c < nc; ++c) start[c + 1] += start[c];
              std::vector<double> bucketed(slice.size());
              std::vector<uint32_t> fill(start.begin(), start.end() - 1);
              for (const auto& [v, r] : slice) bucketed[fill[cb.of_row[r]]++] = v;
              std::vector<bool> unknown(nc, false);
              for (uint32_t r : sentinel_rows) unknown[cb.of_row[r]] = true;
              std::vector<double> vals;
              for (size_t c = 0; c < nc; ++c) {
                std::optional<std::array<double, 6>> cuts;
                if (cb.usable[c]) {
                  vals.assign(bucketed.begin() + start[c], bucketed.begin() + start[c + 1]);
                  cuts = quintile_cut_points(vals);
                }
                auto emit = [&](int bin, Value low, Value high) {
                  for (size_t e = 0; e < nd; ++e) {
                    Value v(OVERALL_CODE);
                    for (size_t q = 0; q < subsets[si].size(); ++q)
                      if (fixed[subsets[si][q]] == dims[e]) v = cb.values[c][q];
                    fr.dims[e].push_back(v);
                  }
                  fr.bin.push_back(bin);
                  fr.low.push_back(low);
                  fr.high.push_back(high);
                };
                for (int k = 1; k <= 5; ++k)
                  emit(k, cuts ? Value((*cuts)[k - 1]) : Value(),
                       cuts ? Value((*cuts)[k]) : Value());
                if (cb.usable[c] && unknown[c])
                  emit(UNKNOWN_CODE, Value(double{UNKNOWN_CODE}), Value(double{UNKNOWN_CODE}));
              }
            }
            _integer_texts(fr);
            frames.push_back(std::move(fr));
          }
        }
        if (frames.empty()) continue;

        // Full outer join of the frames on the dimensions and the bin.
        absl::flat_hash_map<std::vector<Value>, uint32_t, KeyHash, KeyEq> index;
        std::vector<std::vector<Value>> keys;
        std::vector<std::vector<std::pair<Value, Value>>> cells;  // per frame, per joined row
        cells.resize(frames.size());
        for (size_t fi = 0; fi < frames.size(); ++fi) {
          const Frame& fr = frames[fi];
          for (size_t r = 0; r < fr.bin.size(); ++r) {
            std::vector<Value> k;
            for (size_t e = 0; e < nd; ++e) k.push_back(fr.dims[e][r]);
            k.emplace_back(fr.bin[r]);
            auto [it, fresh] = index.emplace(k, static_cast<uint32_t>(keys.size()));
            if (fresh) {
              keys.push_back(std::move(k));
              for (auto& c : cells) c.emplace_back();
            }
            cells[fi][it->second] = {fr.low[r], fr.high[r]};
          }
        }
        const size_t rows = keys.size();
        const size_t base = total;
        total += rows;
        for (size_t e = 0; e <= nd; ++e) {
          auto& col = column(e < nd ? dims[e] : "subgroup_value");
          for (size_t r = 0; r < rows; ++r) col[base + r] = keys[r][e];
        }
        for (size_t fi = 0; fi < frames.size(); ++fi) {
          auto& lo = column(frame_names[fi] + "_low");
          for (size_t r = 0; r < rows; ++r) lo[base + r] = cells[fi][r].first;
          auto& hi = column(frame_names[fi] + "_high");
          for (size_t r = 0; r < rows; ++r) hi[base + r] = cells[fi][r].second;
        }
        auto& dcol = column("dataset");
        auto& vcol = column("subgroup_variable");
        auto& lcol = column("subgroup_value_label");
        for (size_t r = 0; r < rows; ++r) {
          dcol[base + r] = Value(ds);
          vcol[base + r] = Value(key.variable + "_5");
          lcol[base + r] = Value(_label(static_cast<int>(keys[r][nd].as_int())));
        }
      }

    Table t;
    t.set_num_rows(total);
    for (const auto& name : names) {
      std::vector<Value>& cells = cols.at(name);
      cells.resize(total);
      bool is_dim = std::find(dims.begin(), dims.end(), name) != dims.end();
      if (is_dim)
        for (Value& v : cells)
          if ((v.is_number() && v.number() == OVERALL_CODE) ||
              (v.is_text() && v.as_text() == OVERALL_KEY))
            v = Value("Overall");
      Dtype dt = Dtype::Object;
      if (name == "subgroup_value") dt = Dtype::Int;
      if (name.size() > 4 && (name.ends_with("_low") || name.ends_with("_high"))) dt = Dtype::Real;
      t.set(name, Column(std::move(cells), dt));
    }
    out.insert_or_assign(ds, std::move(t));
  }
  return out;
}

}  // namespace vorn
