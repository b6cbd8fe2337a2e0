#include "post_processing/merger.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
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

// Full outer join on `keys` (unique on the right): the left rows in order with their partners,
// then the right rows without a partner. Left columns first, then the right's non-key columns.
Table _outer_join(const Table& left, const Table& right, const std::vector<std::string>& keys) {
  KeyCodes kc(keys.size());
  const auto lk = _columns(left, keys);
  const auto rk = _columns(right, keys);
  absl::flat_hash_map<RowKey, uint32_t> rmap;
  rmap.reserve(right.num_rows());
  for (size_t r = 0; r < right.num_rows(); ++r)
    if (!rmap.emplace(kc.row_key(rk, r), static_cast<uint32_t>(r)).second)
      throw std::runtime_error("Merge keys are not unique in right dataset");
  const size_t nl = left.num_rows();
  std::vector<int64_t> partner(nl, -1);
  std::vector<char> used(right.num_rows(), 0);
  for (size_t l = 0; l < nl; ++l) {
    auto it = rmap.find(kc.row_key(lk, l));
    if (it != rmap.end()) {
      partner[l] = it->second;
      used[it->second] = 1;
    }
  }
  std::vector<size_t> right_only;
  for (size_t r = 0; r < right.num_rows(); ++r)
    if (!used[r]) right_only.push_back(r);
  const size_t n = nl + right_only.size();
  absl::flat_hash_set<std::string> key_set(keys.begin(), keys.end());

  Table out;
  for (size_t c = 0; c < left.num_cols(); ++c) {
    const Column& src = left.col(c);
    Column col(std::vector<Value>(), src.dtype);
    col.cells.reserve(n);
    col.cells.insert(col.cells.end(), src.cells.begin(), src.cells.end());
    if (key_set.contains(left.name(c))) {
      const Column& rsrc = right.col(left.name(c));
      for (size_t r : right_only) col.cells.push_back(rsrc[r]);
      if (col.dtype != rsrc.dtype) col.dtype = Dtype::Object;
    } else {
      col.cells.resize(n);
      if (!right_only.empty()) _after_missing(col);
    }
    out.set(left.name(c), std::move(col));
  }
  for (size_t c = 0; c < right.num_cols(); ++c) {
    if (key_set.contains(right.name(c))) continue;
    const Column& src = right.col(c);
    Column col(std::vector<Value>(n), src.dtype);
    bool gap = false;
    for (size_t l = 0; l < nl; ++l) {
      if (partner[l] >= 0)
        col.cells[l] = src[static_cast<size_t>(partner[l])];
      else
        gap = true;
    }
    for (size_t i = 0; i < right_only.size(); ++i) col.cells[nl + i] = src[right_only[i]];
    if (gap) _after_missing(col);
    out.set(right.name(c), std::move(col));
  }
  if (out.num_cols() == 0) out.set_num_rows(n);
  return out;
}

// Row order ascending by the given columns, first most significant.
std::vector<size_t> _sorted_rows(const Table& t, const std::vector<std::string>& cols) {
  KeyCodes kc(cols.size());
  const auto ptrs = _columns(t, cols);
  std::vector<RowKey> keys(t.num_rows());
  for (size_t r = 0; r < keys.size(); ++r) keys[r] = kc.row_key(ptrs, r);
  kc.rank();
  std::vector<size_t> order(t.num_rows());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return kc.less(keys[a], keys[b]); });
  return order;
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

  size_t start = 0;
  for (size_t i = 0; i < present.size(); ++i)
    if (present[i]->num_rows() > 0) {
      start = i;
      break;
    }

  auto prepared = [&](const Table& src, bool keep_label) {
    Table t = src;
    if (t.has("dataset")) t.drop("dataset");
    if (!keep_label && t.has("subgroup_value_label")) t.drop("subgroup_value_label");
    for (const auto& k : key_cols)
      if (!t.has(k)) t.set(k, Column(std::vector<Value>(t.num_rows(), Value("Overall"))));
    return t;
  };

  Table level = prepared(*present[start], true);
  for (size_t i = 0; i < present.size(); ++i) {
    if (i == start) continue;
    level = _outer_join(level, prepared(*present[i], false), key_cols);
  }
  if (present.size() >= 2) level = level.take_rows(_sorted_rows(level, key_cols));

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

Table final_merge(const Table& agg_data, const Table& quants) {
  return final_merge(agg_data, quants, _default_merge_cols());
}

Table final_merge(const Table& agg_data, const Table& quants,
                  const std::vector<std::string>& merge_cols) {
  if (quants.num_rows() == 0 || quants.num_cols() == 0) return agg_data;

  const size_t nk = merge_cols.size();
  // Join keys: the text form of each merge cell; on the count side the subgroup value before
  // the first "|" and the score variants recoded to the quantile subgroup name.
  absl::flat_hash_map<TextId, Value> recoded;
  if (auto it = KEY_RECODES.find("subgroup_variable"); it != KEY_RECODES.end())
    for (const auto& [from, to] : it->second) recoded.emplace(Value(from).id(), Value(to));

  auto key_columns = [&](const Table& t, bool count_side) {
    std::vector<std::vector<Value>> cols(nk);
    for (size_t k = 0; k < nk; ++k) {
      const Column& src = t.col(merge_cols[k]);
      auto& dst = cols[k];
      dst.reserve(src.size());
      for (const Value& v : src.cells) {
        Value key = _key_text(v);
        if (count_side && merge_cols[k] == "subgroup_value") {
          const std::string& s = key.as_text();
          size_t bar = s.find('|');
          if (bar != std::string::npos) key = Value(std::string_view(s).substr(0, bar));
        } else if (count_side && merge_cols[k] == "subgroup_variable") {
          auto r = recoded.find(key.id());
          if (r != recoded.end()) key = r->second;
        }
        dst.push_back(key);
      }
    }
    return cols;
  };
  const auto ak = key_columns(agg_data, true);
  const auto qk = key_columns(quants, false);

  KeyCodes kc(nk);
  auto row_key = [&](const std::vector<std::vector<Value>>& cols, size_t r) {
    RowKey key{};
    for (size_t k = 0; k < nk; ++k) key[k] = kc.code(k, cols[k][r]);
    return key;
  };
  std::vector<RowKey> akeys(agg_data.num_rows());
  absl::flat_hash_set<RowKey> aseen;
  aseen.reserve(akeys.size());
  for (size_t r = 0; r < akeys.size(); ++r) {
    akeys[r] = row_key(ak, r);
    if (!aseen.insert(akeys[r]).second)
      throw std::runtime_error("Merge keys are not unique in left dataset; not a one-to-one merge");
  }
  std::vector<RowKey> qkeys(quants.num_rows());
  absl::flat_hash_map<RowKey, uint32_t> qmap;
  qmap.reserve(qkeys.size());
  for (size_t r = 0; r < qkeys.size(); ++r) {
    qkeys[r] = row_key(qk, r);
    if (!qmap.emplace(qkeys[r], static_cast<uint32_t>(r)).second)
      throw std::runtime_error(
          "Merge keys are not unique in right dataset; not a one-to-one merge");
  }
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
      for (size_t k = 0; k < nk; ++k) row.push_back(qk[k][quant_only[i]].as_text());
      examples.push_back(std::move(row));
    }
    std::cerr << "UserWarning: " << quant_only_warning(quant_only.size(), names, examples)
              << std::endl;
  }

  std::vector<size_t> order(akeys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return kc.less(akeys[a], akeys[b]); });

  Table out = agg_data.take_rows(order);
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
