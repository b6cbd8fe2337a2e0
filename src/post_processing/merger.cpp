#include "post_processing/merger.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <iostream>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "core/key_codes.hpp"
#include "core/parallel.hpp"
#include "post_processing/pruning.hpp"

namespace vorn {
namespace {

std::vector<const Column*> _columns(const Table& t, const std::vector<std::string>& names) {
  std::vector<const Column*> out;
  for (const auto& n : names) out.push_back(&t.col(n));
  return out;
}

// Where each row of a level table comes from: one table as it is, or the full outer join of
// several tables on the keys (unique within each table), ordered ascending by the keys.
struct LevelPlan {
  std::vector<const Table*> tables;
  std::vector<const ElidedRows*> elided;  // per table: its rows left out, or null
  std::vector<std::string> keys;
  size_t n = 0;       // rows of the level table
  size_t n_full = 0;  // rows of the level table with the rows left out
  bool joined = false;
  KeyCodes kc{0};
  std::vector<RowKey> row_keys;               // joined: distinct keys, in order of appearance
  std::vector<uint32_t> order;                // joined: key index of each output row
  std::vector<uint32_t> pos;                  // joined: output row of each key index
  std::vector<std::vector<uint32_t>> row_of;  // joined: key index of each row of each table
};

// Whether two tables hold, row for row, the same values in the key columns (as the aggregate
// tables of datasets with the same tasks' breakdowns do).
bool _same_keys(const Table& a, const Table& b, const std::vector<std::string>& keys) {
  if (a.num_rows() != b.num_rows()) return false;
  for (const auto& k : keys) {
    const Column& ca = a.col(k);
    const Column& cb = b.col(k);
    for (size_t r = 0; r < a.num_rows(); ++r) {
      const Value& x = ca[r];
      const Value& y = cb[r];
      if (x.kind() != y.kind()) return false;
      if (x.is_text() ? x.id() != y.id() : !x.same_key(y)) return false;
    }
  }
  return true;
}

void _plan_join(LevelPlan& p) {
  const size_t nk = p.keys.size();
  p.kc = KeyCodes(nk);
  // A table with the first table's keys, row for row, adds no key and maps each row to the first
  // table's: it is neither coded nor hashed.
  std::vector<char> same(p.tables.size(), 0);
  for (size_t ti = 1; ti < p.tables.size(); ++ti)
    same[ti] = _same_keys(*p.tables[0], *p.tables[ti], p.keys);
  // The codes of every row first: once every code is known, a key packs into one integer.
  std::vector<std::vector<RowKey>> codes(p.tables.size());
  size_t total_rows = 0;
  for (size_t ti = 0; ti < p.tables.size(); ++ti) {
    if (same[ti]) continue;
    const Table& t = *p.tables[ti];
    const auto cols = _columns(t, p.keys);
    codes[ti].resize(t.num_rows());
    for (size_t r = 0; r < t.num_rows(); ++r) codes[ti][r] = p.kc.row_key(cols, r);
    total_rows += t.num_rows();
  }
  std::vector<int> bits(nk);
  int total_bits = 0;
  for (size_t k = 0; k < nk; ++k) total_bits += bits[k] = std::bit_width(p.kc.size(k));

  auto distinct = [&](auto& index, auto&& packed) {
    index.reserve(total_rows);
    std::vector<uint32_t> last_table;
    p.row_of.resize(p.tables.size());
    for (size_t ti = 0; ti < p.tables.size(); ++ti) {
      auto& rows = p.row_of[ti];
      if (same[ti]) {
        rows = p.row_of[0];
        for (uint32_t k : rows) last_table[k] = static_cast<uint32_t>(ti);
        continue;
      }
      rows.resize(codes[ti].size());
      for (size_t r = 0; r < codes[ti].size(); ++r) {
        const RowKey& k = codes[ti][r];
        auto [it, inserted] =
            index.try_emplace(packed(k), static_cast<uint32_t>(p.row_keys.size()));
        if (inserted) {
          p.row_keys.push_back(k);
          last_table.push_back(static_cast<uint32_t>(ti));
        } else if (last_table[it->second] == ti) {
          throw std::runtime_error("Repeated key in an aggregate table of the level merge");
        } else {
          last_table[it->second] = static_cast<uint32_t>(ti);
        }
        rows[r] = it->second;
      }
    }
  };
  if (total_bits <= 64) {
    absl::flat_hash_map<uint64_t, uint32_t> index;
    distinct(index, [&](const RowKey& k) {
      uint64_t v = 0;
      for (size_t c = 0; c < nk; ++c) v = (v << bits[c]) | k[c];
      return v;
    });
  } else {
    absl::flat_hash_map<RowKey, uint32_t> index;
    distinct(index, [](const RowKey& k) { return k; });
  }
  codes.clear();
  p.kc.rank();
  p.n = p.row_keys.size();
  p.order = p.kc.sorted_order(p.row_keys);
  p.pos.resize(p.n);
  for (size_t i = 0; i < p.n; ++i) p.pos[p.order[i]] = static_cast<uint32_t>(i);
}

// The rows left out of table `ti`.
size_t _left_out(const LevelPlan& p, size_t ti) {
  return p.elided[ti] ? p.elided[ti]->rows : 0;
}

// How many distinct keys the tables' rows left out hold. No table keeps such a key (the rows are
// left out by their keys alone), so these are rows of the whole level table beside the kept ones.
size_t _left_out_keys(const LevelPlan& p) {
  std::vector<const ElidedRows*> with;
  for (const ElidedRows* e : p.elided)
    if (e && e->rows > 0) with.push_back(e);
  if (with.empty()) return 0;
  // Tables of datasets with the same tasks' breakdowns leave out the same keys: no hashing.
  bool same = true;
  for (const ElidedRows* e : with)
    same = same && e->key_names == with[0]->key_names && e->keys == with[0]->keys;
  if (same) return with[0]->rows;
  const TextId overall = intern_text("Overall");
  absl::flat_hash_set<std::vector<TextId>> distinct;
  for (const ElidedRows* e : with) {
    // A key column the table lacks reads "Overall", as in its copy with the key columns.
    std::vector<int> at;
    for (const auto& k : p.keys) {
      auto it = std::find(e->key_names.begin(), e->key_names.end(), k);
      at.push_back(it == e->key_names.end() ? -1 : static_cast<int>(it - e->key_names.begin()));
    }
    const size_t width = e->key_names.size();
    for (size_t r = 0; r < e->rows; ++r) {
      std::vector<TextId> key;
      for (int a : at) key.push_back(a < 0 ? overall : e->keys[r * width + static_cast<size_t>(a)]);
      distinct.insert(std::move(key));
    }
  }
  return distinct.size();
}

// Whether a column held a missing cell among table `ti`'s rows left out.
bool _missing_left_out(const LevelPlan& p, size_t ti, const std::string& name) {
  const ElidedRows* e = p.elided[ti];
  return e && std::find(e->missing_in.begin(), e->missing_in.end(), name) != e->missing_in.end();
}

// A column of the level table restricted to some of its rows, with what the whole column
// holds that decides its later type.
struct BuiltColumn {
  Column col;
  bool any_missing = false;  // over all rows of the level table
};

// The level table's rows kept: all of them (`kept` null) or the listed ones, ascending.
class LevelBuilder {
 public:
  LevelBuilder(const LevelPlan& p, const std::vector<uint32_t>* kept) : p_(p), kept_(kept) {
    if (kept_ && p_.joined) {
      // Per table, the source row of each kept row (or none): the columns are then filled over
      // the kept rows only.
      std::vector<uint32_t> src_of_key(p_.row_keys.size());
      source_.resize(p_.tables.size());
      for (size_t ti = 0; ti < p_.tables.size(); ++ti) {
        std::fill(src_of_key.begin(), src_of_key.end(), UINT32_MAX);
        const auto& rows_of = p_.row_of[ti];
        for (size_t r = 0; r < rows_of.size(); ++r)
          src_of_key[rows_of[r]] = static_cast<uint32_t>(r);
        source_[ti].resize(kept_->size());
        for (size_t i = 0; i < kept_->size(); ++i)
          source_[ti][i] = src_of_key[p_.order[(*kept_)[i]]];
      }
    }
  }
  size_t rows() const { return kept_ ? kept_->size() : p_.n; }

  // One column of the level table and where it comes from: column `col` of table `table`, or
  // key column `key` of the join.
  struct Job {
    const std::string* name;
    size_t table = 0;
    const Column* col = nullptr;
    int key = -1;
  };

  // The columns of the level table, in order (`only`: just those named there), before the fills.
  std::vector<Job> columns(const absl::flat_hash_set<std::string>* only) const {
    absl::flat_hash_map<std::string, size_t> key_pos;
    for (size_t k = 0; k < p_.keys.size(); ++k) key_pos.emplace(p_.keys[k], k);
    std::vector<Job> jobs;
    for (size_t ti = 0; ti < p_.tables.size(); ++ti) {
      const Table& t = *p_.tables[ti];
      for (size_t c = 0; c < t.num_cols(); ++c) {
        const std::string& name = t.name(c);
        if (name == "dataset" || (only && !only->contains(name))) continue;
        auto kp = p_.joined ? key_pos.find(name) : key_pos.end();
        if (kp != key_pos.end()) {
          if (ti == 0) jobs.push_back({&name, ti, nullptr, static_cast<int>(kp->second)});
          continue;
        }
        if (p_.joined && ti > 0 && name == "subgroup_value_label") continue;
        jobs.push_back({&name, ti, &t.col(c), -1});
      }
    }
    return jobs;
  }

  // A column of the level table, made from its source alone: the columns may be made at once.
  BuiltColumn build(const Job& job) const {
    if (job.key >= 0) return key(static_cast<size_t>(job.key));
    if (!p_.joined) return copy(job.table, *job.name, *job.col);
    return scatter(job.table, *job.name, *job.col);
  }

 private:
  BuiltColumn copy(size_t ti, const std::string& name, const Column& src) const {
    BuiltColumn b;
    b.any_missing = _missing_left_out(p_, ti, name);
    for (const Value& v : src.cells())
      if (v.is_missing()) {
        b.any_missing = true;
        break;
      }
    if (!kept_) {
      b.col = src;
      return b;
    }
    std::vector<Value> cells;
    cells.reserve(kept_->size());
    for (uint32_t r : *kept_) cells.push_back(src[r]);
    b.col = Column(std::move(cells), src.dtype());
    return b;
  }

  BuiltColumn key(size_t k) const {
    BuiltColumn b;
    // Every code of the column comes from some row of the joined tables.
    for (uint32_t code = 0; code < p_.kc.size(k) && !b.any_missing; ++code)
      b.any_missing = p_.kc.value(k, code).is_missing();
    const size_t m = rows();
    std::vector<Value> cells(m);
    for (size_t i = 0; i < m; ++i) {
      const size_t row = kept_ ? (*kept_)[i] : i;
      cells[i] = p_.kc.value(k, p_.row_keys[p_.order[row]][k]);
    }
    b.col = Column(std::move(cells), Dtype::Object);
    return b;
  }

  BuiltColumn scatter(size_t ti, const std::string& name, const Column& src) const {
    BuiltColumn b;
    std::vector<Value> cells(rows());
    const auto& rows_of = p_.row_of[ti];
    const bool gap = rows_of.size() + _left_out(p_, ti) < p_.n_full;
    b.any_missing = gap || _missing_left_out(p_, ti, name);
    if (kept_) {
      for (size_t r = 0; r < src.size() && !b.any_missing; ++r) b.any_missing = src[r].is_missing();
      const auto& source = source_[ti];
      for (size_t i = 0; i < source.size(); ++i)
        if (source[i] != UINT32_MAX) cells[i] = src[source[i]];
    } else {
      for (size_t r = 0; r < rows_of.size(); ++r) {
        const Value& v = src[r];
        b.any_missing = b.any_missing || v.is_missing();
        cells[p_.pos[rows_of[r]]] = v;
      }
    }
    b.col = gap ? Column::with_gap(std::move(cells), src.dtype())
                : Column(std::move(cells), src.dtype());
    return b;
  }

  const LevelPlan& p_;
  const std::vector<uint32_t>* kept_;
  std::vector<std::vector<uint32_t>> source_;  // joined and kept: per table, see above
};

// Fills the missing cells of a level table column (creating it when absent); a column that had
// missing cells anywhere in the level table becomes Object.
void _fill_column(Table& t, const absl::flat_hash_map<std::string, bool>& any_missing,
                  const std::string& name, const Value& fill) {
  if (!t.has(name)) {
    t.set(name, Column(std::vector<Value>(t.num_rows(), fill)));
    return;
  }
  Column& c = t.col(name);
  c.fill_missing(fill);
  auto it = any_missing.find(name);
  if (it != any_missing.end() && it->second) c.to_object();
}

// The level table over the builder's rows: its columns, the fills and the level column.
Table _build_level(const LevelBuilder& b, const std::string& level_name,
                   const std::vector<std::string>& all_fixed_dims,
                   const absl::flat_hash_set<std::string>* only, size_t threads) {
  Table level;
  absl::flat_hash_map<std::string, bool> any_missing;
  const std::vector<LevelBuilder::Job> jobs = b.columns(only);
  std::vector<BuiltColumn> built(jobs.size());
  run_parallel_or_throw(jobs.size(), threads, [&](size_t i) { built[i] = b.build(jobs[i]); });
  for (size_t i = 0; i < jobs.size(); ++i) {
    any_missing[*jobs[i].name] = built[i].any_missing;
    level.set(*jobs[i].name, std::move(built[i].col));
  }
  if (level.num_cols() == 0) level.set_num_rows(b.rows());
  const Value overall("Overall");
  auto fill = [&](const std::string& name, const Value& v) {
    if (!only || only->contains(name)) _fill_column(level, any_missing, name, v);
  };
  for (const auto& d : all_fixed_dims) fill(d, overall);
  fill("subgroup_variable", overall);
  fill("subgroup_value", overall);
  fill("subgroup_value_label", Value(""));
  if (!only || only->contains("level"))
    level.set("level", Column(std::vector<Value>(level.num_rows(), Value(level_name))));
  return level;
}

// A level table restricted to the rows the prune conditions keep, with the row count and column
// types of the whole level table.
struct LevelPart {
  Table table;
  size_t full_rows = 0;
};

LevelPart _merge_level(const TableMap& df_dict, const std::string& level_name,
                       const std::vector<std::string>& datasets,
                       const std::vector<std::string>& key_cols,
                       const std::vector<std::string>& all_fixed_dims,
                       const TablePruneConditions* prune, const ElidedMap* elided, size_t threads) {
  std::vector<const Table*> present;
  std::vector<const ElidedRows*> left_out;
  for (const auto& ds : datasets) {
    auto it = df_dict.find(ds);
    if (it == df_dict.end()) continue;
    present.push_back(&it->second);
    const ElidedRows* e = nullptr;
    if (elided)
      if (auto at = elided->find(ds); at != elided->end()) e = &at->second;
    left_out.push_back(e);
  }
  if (present.empty()) return {};

  // Join order: the first dataset with rows, then the others in level order.
  size_t start = 0;
  for (size_t i = 0; i < present.size(); ++i)
    if (present[i]->num_rows() + (left_out[i] ? left_out[i]->rows : 0) > 0) {
      start = i;
      break;
    }
  std::deque<Table> with_keys;  // copies of the rare tables that lack a key column
  LevelPlan plan;
  plan.keys = key_cols;
  plan.tables = {present[start]};
  plan.elided = {left_out[start]};
  for (size_t i = 0; i < present.size(); ++i)
    if (i != start) {
      plan.tables.push_back(present[i]);
      plan.elided.push_back(left_out[i]);
    }
  for (const Table*& t : plan.tables) {
    bool complete = true;
    for (const auto& k : key_cols) complete = complete && t->has(k);
    if (complete) continue;
    Table copy = *t;
    for (const auto& k : key_cols)
      if (!copy.has(k)) copy.set(k, Column(std::vector<Value>(copy.num_rows(), Value("Overall"))));
    with_keys.push_back(std::move(copy));
    t = &with_keys.back();
  }
  if (plan.tables.size() == 1) {
    plan.n = plan.tables[0]->num_rows();
  } else {
    plan.joined = true;
    _plan_join(plan);
  }
  plan.n_full = plan.n + _left_out_keys(plan);

  if (!prune)
    return {_build_level(LevelBuilder(plan, nullptr), level_name, all_fixed_dims, nullptr, threads),
            plan.n_full};
  // The columns the conditions read, over every row, decide the rows kept.
  const std::vector<std::string> columns = condition_columns(*prune);
  const absl::flat_hash_set<std::string> read(columns.begin(), columns.end());
  const Table probe =
      _build_level(LevelBuilder(plan, nullptr), level_name, all_fixed_dims, &read, threads);
  const std::vector<char> dropped = pruned_rows(probe, *prune);
  std::vector<uint32_t> kept;
  kept.reserve(plan.n);
  for (size_t r = 0; r < plan.n; ++r)
    if (!dropped[r]) kept.push_back(static_cast<uint32_t>(r));
  return {_build_level(LevelBuilder(plan, &kept), level_name, all_fixed_dims, nullptr, threads),
          plan.n_full};
}

// Stacks level tables: columns in order of first appearance, missing where a level lacks a
// column. A column missing from a level with rows (in the whole level table) gets missing cells.
// Each level column is released once copied; the columns are stacked on up to `threads` threads.
Table _stack(std::vector<LevelPart>& parts, size_t threads) {
  std::vector<std::string> names;
  absl::flat_hash_set<std::string> seen;
  size_t n = 0;
  for (const LevelPart& p : parts) {
    n += p.table.num_rows();
    for (const auto& nm : p.table.names())
      if (seen.insert(nm).second) names.push_back(nm);
  }
  std::vector<Column> stacked(names.size());
  run_parallel_or_throw(names.size(), threads, [&](size_t k) {
    const std::string& nm = names[k];
    std::vector<Value> cells;
    cells.reserve(n);
    Dtype dtype = Dtype::Object;
    bool first = true, gap = false;
    for (LevelPart& lp : parts) {
      Table& p = lp.table;
      if (p.has(nm)) {
        Column& src = p.col(nm);
        if (first)
          dtype = src.dtype();
        else if (dtype != src.dtype())
          dtype = Dtype::Object;
        first = false;
        const std::vector<Value> part = src.take_cells();
        cells.insert(cells.end(), part.begin(), part.end());
      } else {
        cells.resize(cells.size() + p.num_rows());
        gap = gap || lp.full_rows > 0;
      }
    }
    stacked[k] = gap ? Column::with_gap(std::move(cells), dtype) : Column(std::move(cells), dtype);
  });
  Table out;
  for (size_t k = 0; k < names.size(); ++k) out.set(names[k], std::move(stacked[k]));
  if (out.num_cols() == 0) out.set_num_rows(n);
  return out;
}

// A stretch of consecutive source rows [from, from + size) that the new order keeps together.
struct RowRun {
  size_t from, size;
};

// `order` as stretches of consecutive rows; nothing when it has more than `most` of them.
std::optional<std::vector<RowRun>> _runs(const std::vector<size_t>& order, size_t most) {
  std::vector<RowRun> runs;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i] == order[i - 1] + 1) {
      ++runs.back().size;
      continue;
    }
    if (runs.size() == most) return std::nullopt;
    runs.push_back({order[i], 1});
  }
  return runs;
}

// Puts the rows of `t` in the given order, in place, the columns on up to `threads` threads.
// The stacked levels usually come in a few stretches already in order (a level's rows are
// sorted): those are copied as blocks rather than row by row.
void _permute_rows(Table& t, const std::vector<size_t>& order, size_t threads) {
  constexpr size_t MOST_RUNS = 64;
  const std::optional<std::vector<RowRun>> runs = _runs(order, MOST_RUNS);
  if (runs && runs->size() == 1) return;  // already in order
  // Two stretches that swap places (levels stacked in the other order): turned in place.
  const bool rotation = runs && runs->size() == 2 && (*runs)[1].from == 0;
  run_parallel_or_throw(t.num_cols(), threads, [&](size_t c) {
    Column& col = t.col(c);
    const Dtype dtype = col.dtype();
    if (rotation) {
      std::vector<Value> cells = col.take_cells();
      std::rotate(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>((*runs)[0].from),
                  cells.end());
      col = Column(std::move(cells), dtype);
      return;
    }
    const std::vector<Value> cells = col.take_cells();
    std::vector<Value> moved;
    moved.reserve(order.size());
    if (runs) {
      for (const RowRun& r : *runs)
        moved.insert(moved.end(), cells.begin() + static_cast<std::ptrdiff_t>(r.from),
                     cells.begin() + static_cast<std::ptrdiff_t>(r.from + r.size));
    } else {
      for (size_t i : order) moved.push_back(cells[i]);
    }
    col = Column(std::move(moved), dtype);
  });
}

// The text form of a merge key cell.
Value _key_text(const Value& v) {
  return v.is_text() ? v : Value(v.to_text());
}

std::vector<std::string> _default_merge_cols() {
  std::vector<std::string> cols = {"level"};
  cols.insert(cols.end(), KEY_COLS.begin(), KEY_COLS.end());
  return cols;
}

}  // namespace

Table merge_levels(const TableMap& df_dict, const std::string& level_name,
                   const std::vector<std::string>& datasets,
                   const std::vector<std::string>& key_cols,
                   const std::vector<std::string>& all_fixed_dims) {
  return _merge_level(df_dict, level_name, datasets, key_cols, all_fixed_dims, nullptr, nullptr, 1)
      .table;
}

namespace {

Table _merge_all_levels(const TableMap& df_dict, TableMap* release, const MergeMap& merge_map,
                        const std::vector<std::string>& key_cols,
                        const std::vector<std::string>& all_fixed_dims,
                        const TablePruneConditions* prune, const ElidedMap* elided,
                        size_t threads) {
  std::vector<LevelPart> parts;
  for (const auto& [level, datasets] : merge_map) {
    LevelPart p =
        _merge_level(df_dict, level, datasets, key_cols, all_fixed_dims, prune, elided, threads);
    if (release)
      for (const auto& ds : datasets)
        if (auto it = release->find(ds); it != release->end()) it->second = Table();
    if (p.table.num_cols() > 0 && p.full_rows > 0) parts.push_back(std::move(p));
  }
  if (parts.empty()) return Table();
  if (parts.size() == 1) return std::move(parts[0].table);
  return _stack(parts, threads);
}

}  // namespace

Table merge_all_levels(const TableMap& df_dict, const MergeMap& merge_map,
                       const std::vector<std::string>& key_cols,
                       const std::vector<std::string>& all_fixed_dims,
                       const TablePruneConditions* prune, const ElidedMap* elided, size_t threads) {
  return _merge_all_levels(df_dict, nullptr, merge_map, key_cols, all_fixed_dims, prune, elided,
                           threads);
}

Table merge_all_levels(TableMap&& df_dict, const MergeMap& merge_map,
                       const std::vector<std::string>& key_cols,
                       const std::vector<std::string>& all_fixed_dims,
                       const TablePruneConditions* prune, const ElidedMap* elided, size_t threads) {
  TableMap tables = std::move(df_dict);
  return _merge_all_levels(tables, &tables, merge_map, key_cols, all_fixed_dims, prune, elided,
                           threads);
}

std::string quant_only_warning(size_t n, const std::vector<std::string>& key_names,
                               const std::vector<std::vector<std::string>>& example_rows) {
  std::vector<size_t> width(key_names.size());
  for (size_t c = 0; c < key_names.size(); ++c) {
    width[c] = key_names[c].size();
    for (const auto& row : example_rows) width[c] = std::max(width[c], row[c].size());
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string s;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c) s.push_back(' ');
      s.append(width[c] - cells[c].size(), ' ');
      s.append(cells[c]);
    }
    return s;
  };
  std::string out =
      std::to_string(n) + " rows present only in quant file during merge. Example keys:\n";
  out += line(key_names);
  for (const auto& row : example_rows) out += "\n" + line(row);
  return out;
}

namespace {

// The state of the final merge: the join keys of both sides as codes of their texts, and the
// quantile row each count row pairs with.
struct FinalJoin {
  const std::vector<std::string>& merge_cols;
  KeyCodes kc;
  absl::flat_hash_map<TextId, Value> recoded;  // score variants -> quantile subgroup name
  std::vector<RowKey> akeys, qkeys;
  std::vector<int64_t> partner;  // per count row: its quantile row, or -1
  std::vector<char> used;        // per quantile row: paired with a count row

  explicit FinalJoin(const std::vector<std::string>& cols) : merge_cols(cols), kc(cols.size()) {}
};

// Encode: the join keys of a table's rows. A key is the text form of each merge cell; on the
// count side the subgroup value before the first "|" and the score variants recoded to the
// quantile subgroup name. The text of a cell is worked out once per distinct text or integer.
std::vector<RowKey> _join_keys(FinalJoin& j, const Table& t, bool count_side) {
  std::vector<RowKey> keys(t.num_rows(), RowKey{});
  for (size_t k = 0; k < j.merge_cols.size(); ++k) {
    const Column& src = t.col(j.merge_cols[k]);
    const bool cut = count_side && j.merge_cols[k] == "subgroup_value";
    const bool recode = count_side && j.merge_cols[k] == "subgroup_variable";
    auto key_code = [&](const Value& v) {
      Value key = _key_text(v);
      if (cut) {
        const std::string& text = key.as_text();
        size_t bar = text.find('|');
        if (bar != std::string::npos) key = Value(std::string_view(text).substr(0, bar));
      } else if (recode) {
        auto r = j.recoded.find(key.id());
        if (r != j.recoded.end()) key = r->second;
      }
      return j.kc.code(k, key);
    };
    absl::flat_hash_map<TextId, uint32_t> text_codes;
    absl::flat_hash_map<int64_t, uint32_t> int_codes;
    for (size_t r = 0; r < src.size(); ++r) {
      const Value& v = src[r];
      uint32_t code;
      if (v.is_text()) {
        auto it = text_codes.find(v.id());
        code = it != text_codes.end() ? it->second
                                      : text_codes.emplace(v.id(), key_code(v)).first->second;
      } else if (v.is_int()) {
        auto it = int_codes.find(v.as_int());
        code = it != int_codes.end() ? it->second
                                     : int_codes.emplace(v.as_int(), key_code(v)).first->second;
      } else {
        code = key_code(v);
      }
      keys[r][k] = code;
    }
  }
  return keys;
}

// Match: each count row's partner; keys repeated on either side are an error. `sorted` lists the
// count rows in key order, where a repeated key stands next to itself.
void _match(FinalJoin& j, const std::vector<uint32_t>& sorted) {
  for (size_t i = 1; i < sorted.size(); ++i)
    if (j.akeys[sorted[i]] == j.akeys[sorted[i - 1]])
      throw std::runtime_error("Merge keys are not unique in left dataset; not a one-to-one merge");
  absl::flat_hash_map<RowKey, uint32_t> qmap;
  qmap.reserve(j.qkeys.size());
  for (size_t r = 0; r < j.qkeys.size(); ++r)
    if (!qmap.emplace(j.qkeys[r], static_cast<uint32_t>(r)).second)
      throw std::runtime_error(
          "Merge keys are not unique in right dataset; not a one-to-one merge");
  j.partner.assign(j.akeys.size(), -1);
  j.used.assign(j.qkeys.size(), 0);
  for (size_t r = 0; r < j.akeys.size(); ++r) {
    auto it = qmap.find(j.akeys[r]);
    if (it != qmap.end()) {
      j.partner[r] = it->second;
      j.used[it->second] = 1;
    }
  }
}

// Warns of the quantile rows no count row pairs with, with the first few keys in key order.
void _warn_quant_only(const FinalJoin& j) {
  std::vector<size_t> quant_only;
  for (size_t r = 0; r < j.qkeys.size(); ++r)
    if (!j.used[r]) quant_only.push_back(r);
  if (quant_only.empty()) return;
  std::sort(quant_only.begin(), quant_only.end(),
            [&](size_t a, size_t b) { return j.kc.less(j.qkeys[a], j.qkeys[b]); });
  std::vector<std::string> names;
  for (const auto& c : j.merge_cols) names.push_back(c + "_key");
  std::vector<std::vector<std::string>> examples;
  for (size_t i = 0; i < quant_only.size() && i < 5; ++i) {
    std::vector<std::string> row;
    for (size_t k = 0; k < j.merge_cols.size(); ++k)
      row.push_back(j.kc.value(k, j.qkeys[quant_only[i]][k]).as_text());
    examples.push_back(std::move(row));
  }
  std::cerr << "UserWarning: " << quant_only_warning(quant_only.size(), names, examples)
            << std::endl;
}

// Emit: the quantile columns (all but the keys and the label) beside the count rows in `order`,
// made on up to `threads` threads.
void _attach_quant_columns(const FinalJoin& j, const Table& quants,
                           const std::vector<size_t>& order, Table& out, size_t threads) {
  absl::flat_hash_set<std::string> drop(j.merge_cols.begin(), j.merge_cols.end());
  drop.insert("subgroup_value_label");
  std::vector<size_t> attached;
  for (size_t c = 0; c < quants.num_cols(); ++c)
    if (!drop.contains(quants.name(c))) attached.push_back(c);
  std::vector<Column> made(attached.size());
  run_parallel_or_throw(attached.size(), threads, [&](size_t k) {
    const Column& src = quants.col(attached[k]);
    std::vector<Value> cells(order.size());
    bool gap = false;
    for (size_t i = 0; i < order.size(); ++i) {
      int64_t p = j.partner[order[i]];
      if (p >= 0)
        cells[i] = src[static_cast<size_t>(p)];
      else
        gap = true;
    }
    made[k] = gap ? Column::with_gap(std::move(cells), src.dtype())
                  : Column(std::move(cells), src.dtype());
  });
  for (size_t k = 0; k < attached.size(); ++k)
    out.set(quants.name(attached[k]), std::move(made[k]));
}

}  // namespace

Table final_merge(Table agg_data, const Table& quants, size_t threads) {
  return final_merge(std::move(agg_data), quants, _default_merge_cols(), threads);
}

Table final_merge(Table agg_data, const Table& quants, const std::vector<std::string>& merge_cols,
                  size_t threads) {
  if (quants.num_rows() == 0 || quants.num_cols() == 0 || agg_data.num_cols() == 0) return agg_data;
  FinalJoin j(merge_cols);
  if (auto it = KEY_RECODES.find("subgroup_variable"); it != KEY_RECODES.end())
    for (const auto& [from, to] : it->second) j.recoded.emplace(Value(from).id(), Value(to));
  j.akeys = _join_keys(j, agg_data, true);
  j.qkeys = _join_keys(j, quants, false);
  j.kc.rank();
  const std::vector<uint32_t> sorted = j.kc.sorted_order(j.akeys);
  _match(j, sorted);
  _warn_quant_only(j);

  const std::vector<size_t> order(sorted.begin(), sorted.end());
  Table out = std::move(agg_data);
  _permute_rows(out, order, threads);
  _attach_quant_columns(j, quants, order, out, threads);
  return out;
}

}  // namespace vorn
