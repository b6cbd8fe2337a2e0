/*
 * Finishes the output table in three passes. recoder relabels each level's rows through value
 * mappings, then cleans the subgroup labels. apply_presentation_rules rounds and rewrites columns,
 * several at once only when no contingent rounding reads a column that another rule changes.
 * restructure_for_output lays out the columns output_columns lists, label row first, and moves the
 * cells out of the table it is given. Matcher holds a mapping's lookups and remembers the answer
 * for each text it has seen.
 */
#include "post_processing/finishing_touches.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/memo.hpp"
#include "core/parallel.hpp"
#include "core/status_codes.hpp"
#include "utils/handling.hpp"

namespace vorn {
namespace {

// ---------------------------------------------------------------------------------------------
// Value mappings

enum class KeyKind { Tuples, Integers, Texts, AsIs };

// A value mapping prepared for lookups: keys matched by the kind all of them share.
class Matcher {
 public:
  // The kind is decided over every key, missing ones included, though missing keys are never
  // stored. For a repeated key, try_emplace keeps the first label. Keys {1, 2} give Integers, so
  // each cell is turned into a number before the lookup; mixed keys such as {1, "a"} give AsIs,
  // which matches cells exactly.
  explicit Matcher(const ValueMapping& mapping) {
    bool tuples = true, ints = true, texts = true;
    for (const auto& [key, label] : mapping) {
      tuples = tuples && key.is_tuple();
      ints = ints && key.is_int();
      texts = texts && key.is_text();
      if (!key.is_missing()) map_.try_emplace(key, Value(label));
    }
    if (mapping.empty())
      kind_ = KeyKind::AsIs;
    else if (tuples)
      kind_ = KeyKind::Tuples;
    else if (ints)
      kind_ = KeyKind::Integers;
    else if (texts)
      kind_ = KeyKind::Texts;
    else
      kind_ = KeyKind::AsIs;
  }

  // The label of `v`, or `v` itself when no key matches. A column repeats a few texts down its
  // rows: the answer for each text is worked out once.
  Value apply(const Value& v) {
    // An empty mapping, or one whose keys are all missing, leaves every cell as it is.
    if (map_.empty()) return v;
    if (!v.is_text()) return _apply(v);
    return memoized(by_text_, v.id(), [&] { return _apply(v); });
  }

 private:
  Value _apply(const Value& v) const {
    Value probe;
    switch (kind_) {
      case KeyKind::Integers:
        probe = v.to_number();
        break;
      case KeyKind::Texts:
        probe = v.is_text() ? v : Value(v.to_text());
        break;
      default:
        probe = v;
        break;
    }
    // A cell that yields no probe, such as a text that does not convert under Integers, keeps its
    // own value.
    if (probe.is_missing()) return v;
    auto it = map_.find(probe);
    return it == map_.end() ? v : it->second;
  }

  KeyKind kind_ = KeyKind::AsIs;
  absl::flat_hash_map<Value, Value, ValueHash, ValueKeyEq> map_;
  absl::flat_hash_map<TextId, Value> by_text_;
};

// Missing cells and texts of whitespace only are blank; numbers never are.
bool _blank(const Value& v) {
  if (v.is_missing()) return true;
  if (!v.is_text()) return false;
  return v.as_text().find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

// "ALL" takes every row. Any other level takes the rows whose level cell equals it, and none at
// all when the table has no level column.
std::vector<size_t> _level_rows(const Table& t, const std::string& level) {
  std::vector<size_t> rows;
  if (level == "ALL") {
    rows.resize(t.num_rows());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    return rows;
  }
  if (!t.has("level")) return rows;
  const Column& lv = t.col("level");
  const Value name(level);
  for (size_t i = 0; i < lv.size(); ++i)
    if (lv[i] == name) rows.push_back(i);
  return rows;
}

void _ensure_column(Table& t, const std::string& name) {
  if (!t.has(name)) t.set(name, Column(std::vector<Value>(t.num_rows())));
}

// The source is the target cell, or the fall_back cell where the target is blank. It is read once
// before any rule writes, so every rule maps the original values and never another rule's output.
// Rows whose condition value has no mapping keep their target cell; where two rules match a row,
// the later rule's write stands.
void _apply_contingent(Table& t, const RecodeSpec& spec, const std::vector<size_t>& rows) {
  _ensure_column(t, spec.target_col);
  _ensure_column(t, spec.fall_back);
  std::vector<Value> source(t.num_rows());
  {
    const Column& target = t.col(spec.target_col);
    const Column& fall_back = t.col(spec.fall_back);
    for (size_t r : rows) source[r] = _blank(target[r]) ? fall_back[r] : target[r];
  }
  for (const auto& [cond_col, by_value] : spec.contingent_rules) {
    if (!t.has(cond_col)) continue;
    std::vector<Matcher> matchers;
    absl::flat_hash_map<Value, size_t, ValueHash, ValueKeyEq> which;
    for (const auto& [cond_value, mapping] : by_value) {
      // A missing condition value never matches, and a repeated one keeps its first mapping.
      if (cond_value.is_missing() || which.contains(cond_value)) continue;
      which.emplace(cond_value, matchers.size());
      matchers.emplace_back(mapping);
    }
    const Column& cond = t.col(cond_col);
    std::vector<std::pair<size_t, Value>> writes;
    for (size_t r : rows) {
      if (cond[r].is_missing()) continue;
      auto it = which.find(cond[r]);
      if (it != which.end()) writes.emplace_back(r, matchers[it->second].apply(source[r]));
    }
    Column& target = t.col(spec.target_col);
    target.to_object();
    for (auto& [r, v] : writes) target.set(r, std::move(v));
  }
}

// Each mapping is the spec's base mapping with the EXTEND_RECODES entries for that column laid
// over it, an extension replacing the base label on the same key. Only the level's rows change,
// and columns absent from the table are skipped.
void _apply_column(Table& t, const RecodeSpec& spec, const std::vector<size_t>& rows) {
  for (const auto& [col, base] : spec.column_rules) {
    ValueMapping mapping = base;
    auto ext = EXTEND_RECODES.find(col);
    if (ext != EXTEND_RECODES.end())
      for (const auto& [k, label] : ext->second) mapping.insert_or_assign(k, label);
    if (!t.has(col)) continue;
    Matcher m(mapping);
    Column& c = t.col(col);
    c.to_object();
    for (size_t r : rows) c.set(r, m.apply(c[r]));
  }
}

bool _is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Any byte of 0x80 or above counts as a word character, so the bytes of a UTF-8 letter do too.
bool _is_word(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// "(" and -1 at the start, the -1 ending at a word boundary: an unknown composite bin.
bool _starts_unknown_list(const std::string& s) {
  // Blanks before and after the parenthesis are skipped. UNKNOWN_KEY must then end the text or be
  // followed by a non-word character, so a longer number that merely begins with it does not
  // match.
  size_t i = 0;
  while (i < s.size() && _is_space(s[i])) ++i;
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  while (i < s.size() && _is_space(s[i])) ++i;
  if (s.compare(i, UNKNOWN_KEY.size(), UNKNOWN_KEY) != 0) return false;
  i += UNKNOWN_KEY.size();
  return i >= s.size() || !_is_word(s[i]);
}

// A parenthesised list holding a comma, optionally surrounded by blanks.
bool _is_paren_list(const std::string& s) {
  // " (1, 2) " is trimmed to "(1, 2)" and has a comma inside, so it is true; "(1)" and "()" have
  // no inner comma and are false.
  size_t b = 0, e = s.size();
  while (b < e && _is_space(s[b])) ++b;
  while (e > b && _is_space(s[e - 1])) --e;
  if (e - b < 2 || s[b] != '(' || s[e - 1] != ')') return false;
  return s.find(',', b + 1) < e - 1;
}

// The unknown-list test runs before the list test, so a list that starts with UNKNOWN_KEY reads
// "Unknown" and any other list reads UNASSIGNED_KEY. Values that are neither tuples nor texts come
// back as their text.
Value _clean_label(const Value& v) {
  static const Value unknown("Unknown");
  static const Value unresolved(UNASSIGNED_KEY);
  if (v.is_tuple()) {
    const auto& parts = v.as_tuple();
    if (!parts.empty() && parts[0] == UNKNOWN_KEY) return unknown;
    return unresolved;
  }
  if (v.is_text()) {
    const std::string& s = v.as_text();
    if (_starts_unknown_list(s)) return unknown;
    if (_is_paren_list(s)) return unresolved;
    return s == UNKNOWN_KEY ? unknown : v;
  }
  std::string s = v.to_text();
  return s == UNKNOWN_KEY ? unknown : Value(s);
}

// ---------------------------------------------------------------------------------------------
// Rounding

// `half_up` with shortcuts for missing cells and whole numbers, which need no decimal text.
inline Value _round(const Value& v, int digits) {
  // An integer with digits 0 is returned unchanged; with any other digits it becomes the equal
  // real, so the column reads as decimals.
  if (v.is_int()) return digits == 0 ? v : Value::real(static_cast<double>(v.as_int()));
  if (v.is_real()) {
    // Whole and well inside the integers (NaN and infinities fail the first test).
    const double d = v.as_real();
    // 9e15 lies below 2^53, so the cast to int64_t and back is exact there. For example, 4.0 at
    // digits 0 becomes the integer 4, while at digits 2 it stays 4.0 without going through
    // half_up.
    if (std::abs(d) < 9e15 && static_cast<double>(static_cast<int64_t>(d)) == d)
      return digits == 0 ? Value::integer(static_cast<int64_t>(d)) : v;
  }
  if (v.is_missing()) return v;
  return half_up(v, digits);
}

void _round_column(Table& t, const std::string& name, const Precision& p) {
  Column& c = t.col(name);
  if (p.contingent.empty()) {
    // Integers rounded to no decimals stay as they are.
    if (c.dtype() == Dtype::Int && p.default_digits == 0) return;
    std::vector<Value> cells = c.take_cells();
    for (Value& v : cells) v = _round(v, p.default_digits);
    c = Column::numeric(std::move(cells));
    return;
  }
  // Every cell is rounded to the default digits first. Then rows whose condition cell matches are
  // rounded again from their original cell c[r] to their own digits; a later match overwrites an
  // earlier one, and condition columns absent from the table are skipped.
  std::vector<Value> cells;
  cells.reserve(c.size());
  for (const Value& v : c.cells()) cells.push_back(_round(v, p.default_digits));
  for (const auto& [cond_col, by_value] : p.contingent) {
    if (!t.has(cond_col)) continue;
    const Column& cond = t.col(cond_col);
    for (const auto& [cond_value, digits] : by_value)
      for (size_t r = 0; r < cond.size(); ++r)
        if (cond[r] == cond_value) cells[r] = _round(c[r], digits);
  }
  // Rows rounded to other digits keep the column real even where their cells are whole.
  c = Column::numeric(std::move(cells), false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string range_dash(const std::string& s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    // Only the single characters next to the dash are checked, so "a-1" and "1-x" are left as they
    // are. Scanning resumes after the right-hand digit: "1-2-3" gives "1", the spaced dash, "2",
    // then "-3" unchanged, because the 2 was already used.
    if (digit(s[i])) {
      size_t j = i + 1;
      while (j < s.size() && _is_space(s[j])) ++j;
      if (j < s.size() && s[j] == '-') {
        size_t k = j + 1;
        while (k < s.size() && _is_space(s[k])) ++k;
        if (k < s.size() && digit(s[k])) {
          out.push_back(s[i]);
          out.append(" \xE2\x80\x93 ");
          out.push_back(s[k]);
          i = k + 1;
          continue;
        }
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

Table recoder(Table df, const RecodeMap& recode_map) {
  Table t = std::move(df);
  for (const auto& [level, specs] : recode_map) {
    std::vector<const RecodeSpec*> ordered;
    for (const RecodeSpec& s : specs) ordered.push_back(&s);
    // The stable sort keeps specs of equal recode_order in the order given.
    std::stable_sort(ordered.begin(), ordered.end(), [](const RecodeSpec* a, const RecodeSpec* b) {
      return a->recode_order < b->recode_order;
    });
    // The rows are chosen once per level, before any recode runs, so a recode of the level column
    // does not change which rows the level's later recodes touch.
    const std::vector<size_t> rows = _level_rows(t, level);
    for (const RecodeSpec* spec : ordered) {
      switch (spec->type) {
        case RecodeType::Contingent:
          _apply_contingent(t, *spec, rows);
          break;
        case RecodeType::Column:
          _apply_column(t, *spec, rows);
          break;
        default:
          throw std::runtime_error("Unknown recode type: " +
                                   std::to_string(static_cast<int>(spec->type)));
      }
    }
  }
  // The labels are cleaned on every row, whatever its level, and the column becomes Object.
  if (t.has("subgroup_value_label")) {
    Column& labels = t.col("subgroup_value_label");
    std::vector<Value> cells = labels.take_cells();
    absl::flat_hash_map<TextId, Value> cleaned;  // per label text, worked out once
    for (Value& v : cells) {
      if (!v.is_text()) {
        v = _clean_label(v);
        continue;
      }
      v = memoized(cleaned, v.id(), [&] { return _clean_label(v); });
    }
    labels = Column(std::move(cells), Dtype::Object);
  }
  return t;
}

Table apply_presentation_rules(Table df, const PresentationRules& rules, size_t threads) {
  Table t = std::move(df);
  std::vector<const PresentationRules::value_type*> present;
  for (const auto& entry : rules)
    if (t.has(entry.first)) present.push_back(&entry);
  // Each rule changes its own column only; the rules go at once unless one of them reads a
  // column that another changes (a rounding contingent on it).
  auto changes = [&](const std::string& name) {
    auto it = rules.find(name);
    // A rule changes its column when it has a precision or a text transform. This is checked
    // against all rules, including those whose column is absent.
    return it != rules.end() && (it->second.precision || !it->second.text_transform.empty());
  };
  bool independent = true;
  for (const auto* entry : present)
    if (entry->second.precision)
      for (const auto& [cond_col, by_value] : entry->second.precision->contingent)
        independent = independent && !changes(cond_col);
  run_parallel_or_throw(present.size(), independent ? threads : 1, [&](size_t i) {
    const auto& [name, rule] = *present[i];
    if (rule.precision) _round_column(t, name, *rule.precision);
    // Missing cells stay missing, cells without '-' are only turned into text, and the column
    // becomes Object.
    if (rule.text_transform == "range_dash") {
      Column& c = t.col(name);
      std::vector<Value> cells = c.take_cells();
      for (Value& v : cells) {
        if (v.is_missing()) continue;
        const std::string s = v.is_text() ? v.as_text() : v.to_text();
        if (s.find('-') == std::string::npos) {
          if (!v.is_text()) v = Value(s);
          continue;
        }
        v = Value(range_dash(s));
      }
      c = Column(std::move(cells), Dtype::Object);
    } else if (!rule.text_transform.empty()) {
      throw std::runtime_error("Unknown text transform: " + rule.text_transform);
    }
  });
  return t;
}

Table restructure_for_output(Table df, const PresentationRules& rules) {
  // The file's columns as output_columns() lists them (one rule for order, labels and the
  // not-produced fill), held as a table with the label row on top.
  Table out;
  const size_t n = df.num_rows();
  // The label goes in first, so each column is one longer than df. A column df lacks is filled n
  // times with c.fill.
  for (const CsvColumn& c : output_columns(df, rules)) {
    std::vector<Value> cells;
    cells.reserve(n + 1);
    cells.push_back(*c.first);
    if (c.cells) {
      // Released from `df` as it is copied; the column keeps its place, so the other
      // columns' pointers stay good.
      std::vector<Value> src = df.col(c.name).take_cells();
      cells.insert(cells.end(), std::make_move_iterator(src.begin()),
                   std::make_move_iterator(src.end()));
    } else {
      cells.insert(cells.end(), n, c.fill);
    }
    out.set(c.name, Column(std::move(cells)));
  }
  return out;
}

std::vector<CsvColumn> output_columns(const Table& df, const PresentationRules& rules) {
  std::vector<CsvColumn> columns;
  columns.reserve(rules.size());
  // There is one entry per rule, in the rules' iteration order. The cells pointer points into df,
  // so df must outlive the result; it is null when df lacks the column.
  for (const auto& [name, rule] : rules) {
    const int idx = df.index_of(name);
    columns.push_back({name, Value(rule.label),
                       idx >= 0 ? &df.col(static_cast<size_t>(idx)) : nullptr,
                       Value(NOT_PRODUCED_CODE)});
  }
  return columns;
}

}  // namespace vorn
