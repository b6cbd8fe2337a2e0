/*
 * Builds the report, tab by tab, from the merged table and a report specification. build_report
 * skips any tab whose source tab is not in the available list, copies text entries as they are,
 * and passes each table entry to _build_entry. That function selects rows through a RowSelections
 * cache that every tab shares, copies the entry's columns into WorkCols, then checks eligibility,
 * resolves column orders, applies recodes and drops marked columns. _shape then makes an excerpt,
 * transposed, pivot-excerpt or pivot table. A failure inside an entry becomes a one-cell error
 * table instead of escaping.
 */
#include "post_processing/ir_report/build_report.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/key_codes.hpp"

namespace vorn {

namespace {

constexpr const char* UNEXPECTED_MSG = "Could not prepare table due to an unexpected error.";
// Thrown by _pivot_encode when two source rows land in the same row label and column combination.
constexpr const char* PIVOT_DUP_MSG =
    "Could not pivot: Duplicate index columns. (This may occur when there are relatively few "
    "student records, or unique values, for a given variable.";
// Thrown by _shape_pivot_excerpt when two columns share both a row label and a target header.
constexpr const char* PIVOT_EXCERPT_DUP_MSG =
    "Could not pivot: Duplicate index columns. (This may be a result of too few cases in the "
    "student-level data.)";

// A failure that the entry reports with a message of its own (no console line).
struct EntryError {
  // Placed as is in the single cell of the error table.
  std::string message;
};

// One column of the working excerpt.
struct WorkCol {
  // The table column the cells were read from; header is its output name and may be DROP_MARKER.
  std::string source;
  std::string header;
  // Only the selected rows, in table order; every WorkCol of one entry has the same length.
  std::vector<Value> cells;
};

// Lexicographic order on header tuples by value_less, where a prefix sorts first: (A) comes before
// (A, B).
bool _less_labels(const std::vector<Value>& a, const std::vector<Value>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (value_less(a[i], b[i])) return true;
    if (value_less(b[i], a[i])) return false;
  }
  return a.size() < b.size();
}

// Equal only with equal lengths and same_key at every position.
bool _same_labels(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].same_key(b[i])) return false;
  return true;
}

// Position of `v` in `seq`, or -1.
long _position(const std::vector<Value>& seq, const Value& v) {
  // Linear scan that returns the first match, so a repeated value reports its first place.
  for (size_t i = 0; i < seq.size(); ++i)
    if (seq[i].same_key(v)) return static_cast<long>(i);
  return -1;
}

void _require_unique(const std::vector<Value>& seq, const char* what) {
  // Quadratic check; its runtime_error reaches _build_entry, which shows UNEXPECTED_MSG.
  for (size_t i = 0; i < seq.size(); ++i)
    for (size_t j = i + 1; j < seq.size(); ++j)
      if (seq[i].same_key(seq[j])) throw std::runtime_error(std::string("repeated ") + what);
}

Value _relabel(const Value& v, const std::vector<std::pair<Value, Value>>& map) {
  // Compares with operator== rather than same_key; the first matching pair wins and unmatched
  // values come back unchanged.
  for (const auto& [from, to] : map)
    if (from == v) return to;
  return v;
}

WorkCol* _find(std::vector<WorkCol>& cols, const std::string& source) {
  // The first column with that source name, or nullptr.
  for (auto& c : cols)
    if (c.source == source) return &c;
  return nullptr;
}

// Sort values read as whole numbers, for pair orders.
int64_t _whole_number(const Value& v) {
  // Ints pass as they are. A real must have no fraction and must not come from a text, so 4.0
  // gives 4 while 4.5 throws.
  Value n = v.to_number();
  if (n.is_int()) return n.as_int();
  // Only reals inside the 64-bit range convert; others would be clamped or undefined.
  if (n.is_real() && !v.is_text() && std::trunc(n.as_real()) == n.as_real() &&
      std::fabs(n.as_real()) < 9.2e18)
    return static_cast<int64_t>(n.as_real());
  throw std::runtime_error("sort value is not a whole number: " + v.to_text());
}

// Labels ordered by the whole-number sort value they are paired with. Distinct (sort, label) pairs
// are kept in first-seen order, then stable-sorted by sort value. Rows (2,"B"), (1,"A"), (2,"B")
// give pairs (2,B), (1,A) and the result A, B. A label paired with two sort values appears twice.
std::vector<Value> _resolve_pair(const std::vector<WorkCol>& cols, const std::string& sort_col,
                                 const std::string& label_col) {
  const WorkCol* s = nullptr;
  const WorkCol* l = nullptr;
  // A repeated source name resolves to its last column.
  for (const auto& c : cols) {
    if (c.source == sort_col) s = &c;
    if (c.source == label_col) l = &c;
  }
  if (!s || !l) throw std::runtime_error("order column not found");
  std::vector<std::pair<Value, Value>> pairs;
  for (size_t r = 0; r < s->cells.size(); ++r) {
    bool seen = false;
    // Quadratic dedupe by same_key on both halves of the pair.
    for (const auto& p : pairs)
      if (p.first.same_key(s->cells[r]) && p.second.same_key(l->cells[r])) seen = true;
    if (!seen) pairs.emplace_back(s->cells[r], l->cells[r]);
  }
  std::vector<std::pair<int64_t, Value>> keyed;
  for (const auto& p : pairs) keyed.emplace_back(_whole_number(p.first), p.second);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Value> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

// Returns the message of the first failing rule, or nullopt. A missing column fails at once.
// Missing cells and excluded values are not counted, and a rule without min_unique always passes.
// For example, cells {1, 1, 2, missing} with 2 excluded and min_unique 2 leave only {1} and fail.
std::optional<std::string> _check_eligibility(const std::vector<WorkCol>& cols,
                                              const std::vector<EnforceMin>& rules) {
  for (const auto& rule : rules) {
    const WorkCol* c = nullptr;
    // The last column with that source name wins.
    for (const auto& wc : cols)
      if (wc.source == rule.column) c = &wc;
    if (!c) return "Eligibility check failed: column '" + rule.column + "' not found.";
    std::vector<Value> distinct;
    for (const Value& v : c->cells) {
      if (v.is_missing()) continue;
      if (_position(rule.excluding, v) >= 0) continue;
      if (_position(distinct, v) < 0) distinct.push_back(v);
    }
    if (rule.min_unique && static_cast<int64_t>(distinct.size()) < *rule.min_unique)
      return rule.msg;
  }
  return std::nullopt;
}

// Rows become exactly `order`: absent labels give rows of missing cells, unlisted rows go.
void _reorder_rows(ReportTable& t, const std::vector<Value>& order) {
  // Labels must be unique for a position lookup to name one row; repeats throw.
  _require_unique(t.row_labels, "row labels");
  std::vector<long> from;
  // from[i] is the source row of order[i], or -1, which yields a row of missing cells.
  for (const Value& label : order) from.push_back(_position(t.row_labels, label));
  for (auto& col : t.cells) {
    std::vector<Value> next;
    next.reserve(order.size());
    for (long f : from) next.push_back(f >= 0 ? col[static_cast<size_t>(f)] : Value());
    col = std::move(next);
  }
  t.row_labels = order;
}

// keep may reorder indices or leave some out; the chosen columns are copied with their labels.
void _keep_columns(ReportTable& t, const std::vector<size_t>& keep) {
  std::vector<std::vector<Value>> labels, cells;
  for (size_t k : keep) {
    labels.push_back(t.col_labels[k]);
    cells.push_back(t.cells[k]);
  }
  t.col_labels = std::move(labels);
  t.cells = std::move(cells);
}

// With one header level, seq fixes the exact columns and their order, and an absent label gives a
// column of missing cells. With more levels, columns whose label at `level` is not in seq are
// dropped, and the rest are stable-sorted within runs of adjacent columns that share every higher
// level. (2020,M), (2020,F), (2021,M) with order [F, M] at level 1 becomes (2020,F), (2020,M),
// (2021,M).
void _apply_column_order(ReportTable& t, int level, const std::vector<Value>& seq) {
  size_t levels = t.levels();
  if (level < 0 || static_cast<size_t>(level) >= levels)
    throw std::runtime_error("header level out of range");
  size_t k = static_cast<size_t>(level);
  if (levels == 1) {
    std::vector<Value> own;
    for (const auto& l : t.col_labels) own.push_back(l[0]);
    _require_unique(own, "column labels");
    std::vector<std::vector<Value>> labels, cells;
    for (const Value& label : seq) {
      long f = _position(own, label);
      labels.push_back({label});
      cells.push_back(f >= 0 ? t.cells[static_cast<size_t>(f)]
                             : std::vector<Value>(t.num_rows(), Value()));
    }
    t.col_labels = std::move(labels);
    t.cells = std::move(cells);
    return;
  }
  _require_unique(seq, "order labels");
  std::vector<size_t> keep;
  for (size_t c = 0; c < t.num_cols(); ++c)
    if (_position(seq, t.col_labels[c][k]) >= 0) keep.push_back(c);
  _keep_columns(t, keep);
  std::vector<size_t> idx(t.num_cols());
  std::iota(idx.begin(), idx.end(), 0);
  auto pos = [&](size_t c) { return _position(seq, t.col_labels[c][k]); };
  // At level 0 there is no higher level, so all columns sort together by their position in seq.
  if (k == 0) {
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return pos(a) < pos(b); });
  } else {
    auto same_above = [&](size_t a, size_t b) {
      for (size_t l = 0; l < k; ++l)
        if (!t.col_labels[a][l].same_key(t.col_labels[b][l])) return false;
      return true;
    };
    size_t start = 0;
    // Only adjacent columns form a run, so columns with the same upper labels that are not next to
    // each other sort separately.
    while (start < idx.size()) {
      size_t end = start + 1;
      while (end < idx.size() && same_above(idx[start], idx[end])) ++end;
      std::stable_sort(idx.begin() + static_cast<long>(start), idx.begin() + static_cast<long>(end),
                       [&](size_t a, size_t b) { return pos(a) < pos(b); });
      start = end;
    }
  }
  _keep_columns(t, idx);
}

// The index column is found by its header, not its source, and must be unique. The other columns
// keep their headers as single-level labels. Row labels are renamed, then reordered to ip.order,
// which drops unlisted rows.
ReportTable _shape_excerpt(const TableSpec& spec, std::vector<WorkCol>& cols) {
  if (!spec.index_params) throw std::runtime_error("excerpt without index_params");
  const IndexParams& ip = *spec.index_params;
  long index_col = -1;
  for (size_t c = 0; c < cols.size(); ++c)
    if (cols[c].header == ip.name) {
      if (index_col >= 0) throw std::runtime_error("index header repeated");
      index_col = static_cast<long>(c);
    }
  if (index_col < 0) throw std::runtime_error("index column not found: " + ip.name);
  ReportTable t;
  t.row_labels = cols[static_cast<size_t>(index_col)].cells;
  for (size_t c = 0; c < cols.size(); ++c) {
    if (static_cast<long>(c) == index_col) continue;
    t.col_labels.push_back({Value(cols[c].header)});
    t.cells.push_back(cols[c].cells);
  }
  for (auto& label : t.row_labels) label = _relabel(label, ip.rename);
  _reorder_rows(t, ip.order);
  return t;
}

// Each working column becomes a row labelled by its header. Each selected row becomes a column
// labelled by its position r among the selected rows, unless spec.columns maps that integer to a
// header. With three rows and {(1, "Total")} the columns are 0, "Total", 2.
ReportTable _shape_transposed(const TableSpec& spec, std::vector<WorkCol>& cols) {
  ReportTable t;
  // The first column's length stands for all of them, which holds because they share one row
  // selection.
  size_t n = cols.empty() ? 0 : cols.front().cells.size();
  for (const auto& c : cols) t.row_labels.push_back(Value(c.header));
  for (size_t r = 0; r < n; ++r) {
    Value label = Value::integer(static_cast<int64_t>(r));
    // When several mappings match, the last one wins.
    for (const auto& [pos, header] : spec.columns)
      if (pos == label) label = Value(header);
    t.col_labels.push_back({label});
    std::vector<Value> cells;
    for (const auto& c : cols) cells.push_back(c.cells[r]);
    t.cells.push_back(std::move(cells));
  }
  if (spec.index_params) _reorder_rows(t, spec.index_params->order);
  return t;
}

// Each working column becomes one item. Its row label is its header, its target header comes from
// the spec.columns entry whose text fragment occurs in its source (the last match wins), and its
// value is its first cell only. The distinct labels and targets, sorted by value_less, form the
// rows and columns, and pairs that never occur stay missing.
ReportTable _shape_pivot_excerpt(const TableSpec& spec, std::vector<WorkCol>& cols,
                                 const std::vector<ColumnOrder>& orders) {
  struct Item {
    Value label, target, value;
  };
  std::vector<Item> items;
  for (const auto& c : cols) {
    std::optional<std::string> target;
    for (const auto& [fragment, header] : spec.columns)
      if (fragment.is_text() && c.source.find(fragment.as_text()) != std::string::npos)
        target = header;
    if (!target) throw std::runtime_error("no target header for " + c.source);
    items.push_back({Value(c.header), Value(*target), c.cells.empty() ? Value() : c.cells[0]});
  }
  // The same label and target would fill one cell twice.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      if (items[i].label.same_key(items[j].label) && items[i].target.same_key(items[j].target))
        throw EntryError{PIVOT_EXCERPT_DUP_MSG};
  std::vector<Value> rows, heads;
  for (const auto& it : items) {
    if (_position(rows, it.label) < 0) rows.push_back(it.label);
    if (_position(heads, it.target) < 0) heads.push_back(it.target);
  }
  std::stable_sort(rows.begin(), rows.end(), value_less);
  std::stable_sort(heads.begin(), heads.end(), value_less);
  ReportTable t;
  t.row_labels = rows;
  for (const Value& h : heads) {
    t.col_labels.push_back({h});
    std::vector<Value> cells(rows.size());
    for (const auto& it : items)
      if (it.target.same_key(h)) cells[static_cast<size_t>(_position(rows, it.label))] = it.value;
    t.cells.push_back(std::move(cells));
  }
  if (spec.index_params) _reorder_rows(t, spec.index_params->order);
  for (const auto& o : orders) _apply_column_order(t, o.level, o.labels);
  return t;
}

// The state of one pivot: the working columns it reads, the distinct row labels and column
// combinations in order of appearance, and where each source row lands.
struct PivotRun {
  // The row-label column; keys holds one or two columns whose values form the column headers.
  WorkCol* index = nullptr;
  std::vector<WorkCol*> keys;
  std::vector<WorkCol*> values;
  bool value_level = false;  // the value column's name is the top header level
  // Distinct index values, in first-seen order.
  std::vector<Value> rows;
  // Distinct tuples of key values, in first-seen order, compared with _same_labels.
  std::vector<std::vector<Value>> combos;
  std::vector<std::pair<size_t, size_t>> where;  // per source row: (row label, combination)
  std::vector<size_t> row_order;                 // row labels ascending
  std::vector<size_t> row_slot;                  // row label -> output row
};

// Plan: the index, key and value columns the pivot reads.
void _pivot_plan(const PivotSpec& ps, std::vector<WorkCol>& cols, PivotRun& p) {
  if (ps.columns.empty() || ps.columns.size() > 2) throw std::runtime_error("pivot columns");
  p.index = _find(cols, ps.index);
  if (!p.index) throw std::runtime_error("pivot index not found: " + ps.index);
  for (const auto& name : ps.columns) {
    WorkCol* c = _find(cols, name);
    if (!c) throw std::runtime_error("pivot column not found: " + name);
    p.keys.push_back(c);
  }
  p.value_level = ps.values_kind != PivotValues::Single;
  if (ps.values_kind == PivotValues::All) {
    for (auto& c : cols) {
      bool is_key = c.source == ps.index;
      for (const auto& name : ps.columns) is_key = is_key || c.source == name;
      if (!is_key) p.values.push_back(&c);
    }
    return;
  }
  if (ps.values.empty()) throw std::runtime_error("pivot without values");
  for (const auto& name : ps.values) {
    WorkCol* c = _find(cols, name);
    if (!c) throw std::runtime_error("pivot value column not found: " + name);
    p.values.push_back(c);
  }
}

// Encode: row labels and column combinations as they occur; two rows in one cell are an error.
void _pivot_encode(PivotRun& p) {
  const size_t n = p.index->cells.size();
  p.where.resize(n);
  std::vector<Value> combo;
  for (size_t r = 0; r < n; ++r) {
    long ri = _position(p.rows, p.index->cells[r]);
    if (ri < 0) {
      p.rows.push_back(p.index->cells[r]);
      ri = static_cast<long>(p.rows.size() - 1);
    }
    combo.clear();
    for (auto* k : p.keys) combo.push_back(k->cells[r]);
    long ci = -1;
    for (size_t i = 0; i < p.combos.size(); ++i)
      if (_same_labels(p.combos[i], combo)) ci = static_cast<long>(i);
    if (ci < 0) {
      p.combos.push_back(combo);
      ci = static_cast<long>(p.combos.size() - 1);
    }
    p.where[r] = {static_cast<size_t>(ri), static_cast<size_t>(ci)};
  }
  // Pairwise comparison of every two rows, quadratic in the row count.
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b)
      if (p.where[a] == p.where[b]) throw EntryError{PIVOT_DUP_MSG};
}

// Sort: the row labels ascending.
void _pivot_sort_rows(PivotRun& p) {
  p.row_order.resize(p.rows.size());
  std::iota(p.row_order.begin(), p.row_order.end(), 0);
  std::stable_sort(p.row_order.begin(), p.row_order.end(),
                   [&](size_t a, size_t b) { return value_less(p.rows[a], p.rows[b]); });
  p.row_slot.resize(p.rows.size());
  for (size_t i = 0; i < p.row_order.size(); ++i) p.row_slot[p.row_order[i]] = i;
}

// Emit: one column per (value column, combination), in that order.
ReportTable _pivot_emit(const PivotRun& p) {
  ReportTable t;
  for (size_t i : p.row_order) t.row_labels.push_back(p.rows[i]);
  for (auto* v : p.values) {
    for (size_t ci = 0; ci < p.combos.size(); ++ci) {
      std::vector<Value> labels;
      if (p.value_level) labels.push_back(Value(v->source));
      for (const Value& l : p.combos[ci]) labels.push_back(l);
      std::vector<Value> cells(p.rows.size());
      for (size_t r = 0; r < p.where.size(); ++r)
        if (p.where[r].second == ci) cells[p.row_slot[p.where[r].first]] = v->cells[r];
      t.col_labels.push_back(std::move(labels));
      t.cells.push_back(std::move(cells));
    }
  }
  return t;
}

// Headers: the optional level swap, columns sorted by their labels, value names relabelled to
// their headers, the column orders, then the row relabels and order.
void _pivot_headers(const TableSpec& spec, const std::vector<ColumnOrder>& orders, ReportTable& t) {
  size_t relabel_level = 0;
  if (spec.swaplevel) {
    // A swap needs two header levels, so a Single pivot with one key column cannot swap.
    if (t.levels() < 2) throw std::runtime_error("swaplevel needs two header levels");
    for (auto& l : t.col_labels) std::swap(l[0], l[1]);
    relabel_level = 1;
  }
  std::vector<size_t> idx(t.num_cols());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    return _less_labels(t.col_labels[a], t.col_labels[b]);
  });
  _keep_columns(t, idx);
  for (auto& l : t.col_labels) {
    if (relabel_level >= l.size() || !l[relabel_level].is_text()) continue;
    for (const auto& [src, header] : spec.tab_cols)
      if (src == l[relabel_level].as_text()) {
        l[relabel_level] = Value(header);
        break;
      }
  }
  for (const auto& o : orders) _apply_column_order(t, o.level, o.labels);
  if (spec.index_params) {
    for (auto& label : t.row_labels) label = _relabel(label, spec.index_params->rename);
    _reorder_rows(t, spec.index_params->order);
  }
}

// The stages must run in this order, because each one reads fields the earlier ones filled: plan,
// then encode, sort and emit.
ReportTable _shape_pivot(const TableSpec& spec, std::vector<WorkCol>& cols,
                         const std::vector<ColumnOrder>& orders) {
  if (!spec.pivot_columns) throw std::runtime_error("pivot without pivot_columns");
  PivotRun p;
  _pivot_plan(*spec.pivot_columns, cols, p);
  _pivot_encode(p);
  _pivot_sort_rows(p);
  ReportTable t = _pivot_emit(p);
  _pivot_headers(spec, orders, t);
  return t;
}

// The rows among `rows` whose cell equals one of `accepted`; texts compare by their ids.
std::vector<size_t> _select(const Column& c, const std::vector<size_t>& rows,
                            const std::vector<Value>& accepted) {
  std::vector<size_t> kept;
  bool all_texts =
      std::all_of(accepted.begin(), accepted.end(), [](const Value& v) { return v.is_text(); });
  // When every accepted value is text, interned ids are compared, so non-text cells never match.
  if (all_texts) {
    std::vector<TextId> ids;
    for (const Value& v : accepted) ids.push_back(v.id());
    for (size_t r : rows) {
      const Value& v = c[r];
      if (v.is_text() && std::find(ids.begin(), ids.end(), v.id()) != ids.end()) kept.push_back(r);
    }
    return kept;
  }
  // Otherwise same_key is compared, and missing cells are never kept.
  for (size_t r : rows)
    if (!c[r].is_missing() && _position(accepted, c[r]) >= 0) kept.push_back(r);
  return kept;
}

// The rows each chain of filters keeps, for the entries of one report: entries share their
// leading filters (the level, then one label in most key columns), so each chain is applied to
// the table once instead of once per entry. The rows are the same as applying the chain anew.
class RowSelections {
 public:
  // Holds a reference, so df must outlive the cache.
  explicit RowSelections(const Table& df) : df_(df) {}

  // The key grows one filter at a time, and each prefix is cached, so entries with the same
  // leading filters reuse the stored rows and apply only the filters after them. Filters with no
  // accepted list are skipped and do not enter the key. The returned reference points into
  // chains_, whose elements stay valid when more are inserted.
  const std::vector<size_t>& rows(const TableSpec& spec) {
    std::string key;
    const std::vector<size_t>* rows = &_all_rows();
    for (const auto& [column, accepted] : spec.filters) {
      if (!accepted) continue;
      _extend_key(key, column, *accepted);
      auto it = chains_.find(key);
      if (it == chains_.end())
        it = chains_.emplace(key, _select(df_.col(column), *rows, *accepted)).first;
      rows = &it->second;
    }
    return *rows;
  }

 private:
  const std::vector<size_t>& _all_rows() {
    // Filled on first use with 0..n-1.
    if (all_.size() != df_.num_rows()) {
      all_.resize(df_.num_rows());
      std::iota(all_.begin(), all_.end(), 0);
    }
    return all_;
  }

  // One filter in the chain's key: its column, then each accepted value by kind and identity
  // (texts and tuples by their interned id, numbers by their exact text).
  static void _extend_key(std::string& key, const std::string& column,
                          const std::vector<Value>& accepted) {
    // '\0' ends the column name, '\x1f' ends each value and '\x1e' ends the filter. The kind digit
    // keeps the integer 1 apart from a text whose id is 1.
    key += column;
    key += '\0';
    for (const Value& v : accepted) {
      key += static_cast<char>('0' + static_cast<int>(v.kind()));
      key += v.is_text() || v.is_tuple() ? std::to_string(v.id()) : v.to_text();
      key += '\x1f';
    }
    key += '\x1e';
  }

  const Table& df_;
  std::vector<size_t> all_;
  // Filter-chain key prefix to the rows that survive that prefix.
  std::unordered_map<std::string, std::vector<size_t>> chains_;
};

// The table of an excerpt or pivot entry from its working columns.
ReportTable _shape(const TableSpec& spec, std::vector<WorkCol>& cols,
                   const std::vector<ColumnOrder>& orders) {
  // An Excerpt that is not transposed gives an indexed excerpt; a transposed one gives a pivot
  // excerpt or a plain transpose; a Pivot gives a pivot. HardCode never reaches here, because
  // _build_entry returns it earlier.
  switch (spec.type) {
    case ReportTableType::Excerpt:
      if (!spec.transpose) return _shape_excerpt(spec, cols);
      if (spec.pivot_excerpt) return _shape_pivot_excerpt(spec, cols, orders);
      return _shape_transposed(spec, cols);
    case ReportTableType::Pivot:
      return _shape_pivot(spec, cols, orders);
    case ReportTableType::HardCode:
      break;
  }
  throw std::logic_error("no shape for report table type " +
                         std::to_string(static_cast<int>(spec.type)));
}

// Builds one table entry; nullopt when the entry is left out of the report.
std::optional<ReportItem> _build_entry(const Table& df, const std::string& measure,
                                       const TableSpec& spec, RowSelections& selections,
                                       std::ostream& out) {
  // A hard-coded table is returned as given, with no row selection.
  if (spec.type == ReportTableType::HardCode) return ReportItem{spec.description, spec.table};
  try {
    const std::vector<size_t>& rows = selections.rows(spec);
    for (const auto& [source, header] : spec.tab_cols) {
      // Any absent source column leaves the entry out, with a console line.
      if (!df.has(source)) {
        out << "One or more source columns for " << spec.description
            << " was missing; this table will not be created." << std::endl;
        return std::nullopt;
      }
    }
    // An empty selection leaves the entry out without a message.
    if (rows.empty()) return std::nullopt;
    std::vector<WorkCol> cols;
    for (const auto& [source, header] : spec.tab_cols) {
      const Column& c = df.col(source);
      WorkCol wc{source, header, {}};
      wc.cells.reserve(rows.size());
      for (size_t r : rows) wc.cells.push_back(c[r]);
      cols.push_back(std::move(wc));
    }
    // A failed minimum gives an error table with the rule's own message.
    if (auto failed = _check_eligibility(cols, spec.enforce_min))
      return ReportItem{spec.description, detail::error_table(*failed)};
    std::vector<ColumnOrder> orders;
    for (const auto& o : spec.column_order) {
      // Pair orders are resolved here, from the cells as selected, before the recodes below run.
      ColumnOrder resolved{o.level, o.labels, std::nullopt};
      if (o.pair) resolved.labels = _resolve_pair(cols, o.pair->first, o.pair->second);
      orders.push_back(std::move(resolved));
    }
    for (const auto& rc : spec.recodes) {
      WorkCol* c = _find(cols, rc.column);
      // Recodes for columns this entry lacks are ignored.
      if (!c) continue;
      for (Value& v : c->cells) v = _relabel(v, rc.map);
    }
    // Marked columns are dropped only after eligibility, orders and recodes, so those steps can
    // still read them.
    std::erase_if(cols, [](const WorkCol& c) { return c.header == DROP_MARKER; });
    return ReportItem{spec.description, _shape(spec, cols, orders)};
  } catch (const EntryError& e) {
    return ReportItem{spec.description, detail::error_table(e.message)};
  } catch (const std::exception&) {
    out << "Failed to build table '" << measure << "'" << std::endl;
    return ReportItem{spec.description, detail::error_table(UNEXPECTED_MSG)};
  }
}

}  // namespace

namespace detail {
// Maps each report tab to the source tab it needs. A tab not listed here makes at() in
// build_report throw out of the whole call.
const OrderedMap<std::string, std::string>& source_tabs() {
  static const OrderedMap<std::string, std::string> SOURCE_TABS = {
      {"meta", "meta"},
      {"UG Admission Freqs", "UGAdm"},
      {"UG Admissions Summary", "UGAdm"},
      {"UG Completers Freqs", "UGComp"},
      {"UG Completers Summary", "UGComp"},
      {"GR Admission Freqs", "GRAdm"},
      {"GR Admissions Summary", "GRAdm"},
      {"GR Completers Freqs", "GRComp"},
      {"GR Completers Summary", "GRComp"},
  };
  return SOURCE_TABS;
}

// A one-row, one-column table with the detail text as its only cell.
ReportTable error_table(const std::string& detail) {
  ReportTable t;
  t.row_labels = {Value("Could not prepare table")};
  t.col_labels = {{Value("Detail")}};
  t.cells = {{Value(detail)}};
  return t;
}
}  // namespace detail

// Tabs follow the spec's order, and every tab shares one RowSelections. Entries left out (nullopt)
// are absent from the tab. insert_or_assign lets a later entry with a repeated key replace an
// earlier one.
Report build_report(const Table& df, const ReportSpec& review_report,
                    const std::vector<std::string>& available_tabs, std::ostream& out) {
  Report report;
  RowSelections selections(df);
  for (const auto& [tab, tab_spec] : review_report) {
    const std::string& source = detail::source_tabs().at(tab);
    if (std::find(available_tabs.begin(), available_tabs.end(), source) == available_tabs.end())
      continue;
    ReportTab result;
    for (const auto& [key, entry] : tab_spec) {
      // Text entries are copied to the tab unchanged.
      if (const auto* text = std::get_if<std::string>(&entry)) {
        result.insert_or_assign(key, *text);
        continue;
      }
      auto item = _build_entry(df, key, std::get<TableSpec>(entry), selections, out);
      if (item) result.insert_or_assign(key, std::move(*item));
    }
    report.insert_or_assign(tab, std::move(result));
  }
  return report;
}

}  // namespace vorn
