#include "post_processing/merger.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <numeric>
#include <stdexcept>

#include "post_processing/key_codes.hpp"

namespace vorn {
namespace {

// A column that gained missing cells keeps a consistent type: integers become reals.
void _after_missing(Column& c) {
  if (c.dtype == Dtype::Int) {
    for (Value& v : c.cells)
      if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
    c.dtype = Dtype::Real;
  } else if (c.dtype == Dtype::Bool) {
    c.dtype = Dtype::Object;
  }
}

std::vector<const Column*> _columns(const Table& t, const std::vector<std::string>& names) {
  std::vector<const Column*> out;
  for (const auto& n : names) out.push_back(&t.col(n));
  return out;
}

void _fill_column(Table& t, const std::string& name, const Value& fill) {
  if (!t.has(name)) {
    t.set(name, Column(std::vector<Value>(t.num_rows(), fill)));
    return;
  }
  Column& c = t.col(name);
  bool any = false;
  for (Value& v : c.cells)
    if (v.is_missing()) {
      v = fill;
      any = true;
    }
  if (any) c.dtype = Dtype::Object;
}

// Stacks tables: columns in order of first appearance, missing where a table lacks a column.
Table _stack(const std::vector<Table>& parts) {
  std::vector<std::string> names;
  absl::flat_hash_set<std::string> seen;
  size_t n = 0;
  for (const Table& p : parts) {
    n += p.num_rows();
    for (const auto& nm : p.names())
      if (seen.insert(nm).second) names.push_back(nm);
  }
  Table out;
  for (const auto& nm : names) {
    Column col;
    col.cells.reserve(n);
    bool first = true, gap = false;
    for (const Table& p : parts) {
      if (p.has(nm)) {
        const Column& src = p.col(nm);
        col.cells.insert(col.cells.end(), src.cells.begin(), src.cells.end());
        if (first)
          col.dtype = src.dtype;
        else if (col.dtype != src.dtype)
          col.dtype = Dtype::Object;
        first = false;
      } else {
        col.cells.resize(col.cells.size() + p.num_rows());
        gap = gap || p.num_rows() > 0;
      }
    }
    if (gap) _after_missing(col);
    out.set(nm, std::move(col));
  }
  return out;
}

// Full outer join of several tables on `keys` (unique within each table), ordered ascending by
// the keys. Columns: the first table's (without `dataset`), then each later table's non-key
// columns other than `dataset` and `subgroup_value_label`.
Table _join_sorted(const std::vector<const Table*>& tables, const std::vector<std::string>& keys) {
  const size_t nk = keys.size();
  KeyCodes kc(nk);
  absl::flat_hash_map<RowKey, uint32_t> index;
  std::vector<RowKey> row_keys;
  std::vector<uint32_t> last_table;
  std::vector<std::vector<uint32_t>> row_of(tables.size());
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = *tables[ti];
    const auto cols = _columns(t, keys);
    auto& rows = row_of[ti];
    rows.resize(t.num_rows());
    index.reserve(index.size() + t.num_rows());
    for (size_t r = 0; r < t.num_rows(); ++r) {
      const RowKey k = kc.row_key(cols, r);
      auto [it, inserted] = index.try_emplace(k, static_cast<uint32_t>(row_keys.size()));
      if (inserted) {
        row_keys.push_back(k);
        last_table.push_back(static_cast<uint32_t>(ti));
      } else if (last_table[it->second] == ti) {
        throw std::runtime_error("Repeated key in an aggregate table of the level merge");
      } else {
        last_table[it->second] = static_cast<uint32_t>(ti);
      }
      rows[r] = it->second;
    }
  }
  kc.rank();
  const size_t n = row_keys.size();
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return kc.less(row_keys[a], row_keys[b]); });
  std::vector<uint32_t> pos(n);
  for (size_t i = 0; i < n; ++i) pos[order[i]] = static_cast<uint32_t>(i);

  absl::flat_hash_map<std::string, size_t> key_pos;
  for (size_t k = 0; k < nk; ++k) key_pos.emplace(keys[k], k);
  Table out;
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = *tables[ti];
    for (size_t c = 0; c < t.num_cols(); ++c) {
      const std::string& name = t.name(c);
      if (name == "dataset") continue;
      auto kp = key_pos.find(name);
      if (kp != key_pos.end()) {
        if (ti > 0) continue;
        Column col(std::vector<Value>(n), Dtype::Object);
        for (size_t i = 0; i < n; ++i)
          col.cells[i] = kc.value(kp->second, row_keys[order[i]][kp->second]);
        out.set(name, std::move(col));
        continue;
      }
      if (ti > 0 && name == "subgroup_value_label") continue;
      const Column& src = t.col(c);
      Column col(std::vector<Value>(n), src.dtype);
      const auto& rows = row_of[ti];
      for (size_t r = 0; r < rows.size(); ++r) col.cells[pos[rows[r]]] = src[r];
      if (rows.size() < n) _after_missing(col);
      out.set(name, std::move(col));
    }
  }
  if (out.num_cols() == 0) out.set_num_rows(n);
  return out;
}

// Puts the rows of `t` in the given order, in place, with one scratch column for all columns.
void _permute_rows(Table& t, const std::vector<size_t>& order) {
  std::vector<Value> scratch(order.size());
  for (size_t c = 0; c < t.num_cols(); ++c) {
    std::vector<Value>& cells = t.col(c).cells;
    for (size_t i = 0; i < order.size(); ++i) scratch[i] = cells[order[i]];
    cells.swap(scratch);
  }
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
  std::vector<const Table*> present;
  for (const auto& ds : datasets) {
    auto it = df_dict.find(ds);
    if (it != df_dict.end()) present.push_back(&it->second);
  }
  if (present.empty()) return Table();

  // Join order: the first dataset with rows, then the others in level order.
  size_t start = 0;
  for (size_t i = 0; i < present.size(); ++i)
    if (present[i]->num_rows() > 0) {
      start = i;
      break;
    }
  std::deque<Table> with_keys;  // copies of the rare tables that lack a key column
  std::vector<const Table*> tables = {present[start]};
  for (size_t i = 0; i < present.size(); ++i)
    if (i != start) tables.push_back(present[i]);
  for (const Table*& t : tables) {
    bool complete = true;
    for (const auto& k : key_cols) complete = complete && t->has(k);
    if (complete) continue;
    Table copy = *t;
    for (const auto& k : key_cols)
      if (!copy.has(k)) copy.set(k, Column(std::vector<Value>(copy.num_rows(), Value("Overall"))));
    with_keys.push_back(std::move(copy));
    t = &with_keys.back();
  }

  Table level;
  if (tables.size() == 1) {
    level = *tables[0];
    level.drop("dataset");
  } else {
    level = _join_sorted(tables, key_cols);
  }

  const Value overall("Overall");
  for (const auto& d : all_fixed_dims) _fill_column(level, d, overall);
  _fill_column(level, "subgroup_variable", overall);
  _fill_column(level, "subgroup_value", overall);
  _fill_column(level, "subgroup_value_label", Value(""));
  level.set("level", Column(std::vector<Value>(level.num_rows(), Value(level_name))));
  return level;
}

Table merge_all_levels(const TableMap& df_dict, const MergeMap& merge_map,
                       const std::vector<std::string>& key_cols,
                       const std::vector<std::string>& all_fixed_dims) {
  std::vector<Table> parts;
  for (const auto& [level, datasets] : merge_map) {
    Table t = merge_levels(df_dict, level, datasets, key_cols, all_fixed_dims);
    if (t.num_cols() > 0 && t.num_rows() > 0) parts.push_back(std::move(t));
  }
  if (parts.empty()) return Table();
  if (parts.size() == 1) return std::move(parts[0]);
  return _stack(parts);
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

Table final_merge(Table agg_data, const Table& quants) {
  return final_merge(std::move(agg_data), quants, _default_merge_cols());
}

Table final_merge(Table agg_data, const Table& quants, const std::vector<std::string>& merge_cols) {
  if (quants.num_rows() == 0 || quants.num_cols() == 0 || agg_data.num_cols() == 0) return agg_data;

  const size_t nk = merge_cols.size();
  // Join keys: the text form of each merge cell; on the count side the subgroup value before
  // the first "|" and the score variants recoded to the quantile subgroup name.
  absl::flat_hash_map<TextId, Value> recoded;
  if (auto it = KEY_RECODES.find("subgroup_variable"); it != KEY_RECODES.end())
    for (const auto& [from, to] : it->second) recoded.emplace(Value(from).id(), Value(to));

  // Row keys as codes of the join-key texts; the text of a cell is worked out once per distinct
  // text or integer.
  KeyCodes kc(nk);
  auto row_keys = [&](const Table& t, bool count_side) {
    std::vector<RowKey> keys(t.num_rows(), RowKey{});
    for (size_t k = 0; k < nk; ++k) {
      const Column& src = t.col(merge_cols[k]);
      const bool cut = count_side && merge_cols[k] == "subgroup_value";
      const bool recode = count_side && merge_cols[k] == "subgroup_variable";
      auto key_code = [&](const Value& v) {
        Value key = _key_text(v);
        if (cut) {
          const std::string& text = key.as_text();
          size_t bar = text.find('|');
          if (bar != std::string::npos) key = Value(std::string_view(text).substr(0, bar));
        } else if (recode) {
          auto r = recoded.find(key.id());
          if (r != recoded.end()) key = r->second;
        }
        return kc.code(k, key);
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
  };
  const std::vector<RowKey> akeys = row_keys(agg_data, true);
  const std::vector<RowKey> qkeys = row_keys(quants, false);

  absl::flat_hash_set<RowKey> aseen;
  aseen.reserve(akeys.size());
  for (const RowKey& k : akeys)
    if (!aseen.insert(k).second)
      throw std::runtime_error("Merge keys are not unique in left dataset; not a one-to-one merge");
  absl::flat_hash_map<RowKey, uint32_t> qmap;
  qmap.reserve(qkeys.size());
  for (size_t r = 0; r < qkeys.size(); ++r)
    if (!qmap.emplace(qkeys[r], static_cast<uint32_t>(r)).second)
      throw std::runtime_error(
          "Merge keys are not unique in right dataset; not a one-to-one merge");
  kc.rank();

  std::vector<int64_t> partner(akeys.size(), -1);
  std::vector<char> used(qkeys.size(), 0);
  for (size_t r = 0; r < akeys.size(); ++r) {
    auto it = qmap.find(akeys[r]);
    if (it != qmap.end()) {
      partner[r] = it->second;
      used[it->second] = 1;
    }
  }

  std::vector<size_t> quant_only;
  for (size_t r = 0; r < qkeys.size(); ++r)
    if (!used[r]) quant_only.push_back(r);
  if (!quant_only.empty()) {
    std::sort(quant_only.begin(), quant_only.end(),
              [&](size_t a, size_t b) { return kc.less(qkeys[a], qkeys[b]); });
    std::vector<std::string> names;
    for (const auto& c : merge_cols) names.push_back(c + "_key");
    std::vector<std::vector<std::string>> examples;
    for (size_t i = 0; i < quant_only.size() && i < 5; ++i) {
      std::vector<std::string> row;
      for (size_t k = 0; k < nk; ++k) row.push_back(kc.value(k, qkeys[quant_only[i]][k]).as_text());
      examples.push_back(std::move(row));
    }
    std::cerr << "UserWarning: " << quant_only_warning(quant_only.size(), names, examples)
              << std::endl;
  }

  std::vector<size_t> order(akeys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return kc.less(akeys[a], akeys[b]); });

  Table out = std::move(agg_data);
  _permute_rows(out, order);
  absl::flat_hash_set<std::string> drop(merge_cols.begin(), merge_cols.end());
  drop.insert("subgroup_value_label");
  for (size_t c = 0; c < quants.num_cols(); ++c) {
    if (drop.contains(quants.name(c))) continue;
    const Column& src = quants.col(c);
    Column col(std::vector<Value>(order.size()), src.dtype);
    bool gap = false;
    for (size_t i = 0; i < order.size(); ++i) {
      int64_t p = partner[order[i]];
      if (p >= 0)
        col.cells[i] = src[static_cast<size_t>(p)];
      else
        gap = true;
    }
    if (gap) _after_missing(col);
    out.set(quants.name(c), std::move(col));
  }
  return out;
}

}  // namespace vorn
