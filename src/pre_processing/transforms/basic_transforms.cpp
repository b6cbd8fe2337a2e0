// The row-wise transforms: "flag", "mapping", "zero_out", "aggregated" and "derived".
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/status_codes.hpp"
#include "pre_processing/compute_cols.hpp"
#include "pre_processing/transforms/row_match.hpp"

namespace vorn {
namespace {

// A missing default gives a real column and any kind other than integer, real, boolean or missing
// gives an object column.
Dtype _dtype_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
      return Dtype::Int;
    case Value::Kind::Real:
    case Value::Kind::Missing:
      return Dtype::Real;
    case Value::Kind::Bool:
      return Dtype::Bool;
    default:
      return Dtype::Object;
  }
}

// A mapping's target value: a text for "string" mappings; otherwise numbers and numeric texts
// become integers (fraction dropped) and anything else stays as it is.
Value _normalise_target(const Value& v, const std::string& value_type) {
  // A "string" mapping takes the text form of any target, so an integer 3 becomes the text "3".
  if (value_type == "string") return Value(v.to_text());
  // A text is first read as a number, so "2.7" becomes 2.7 and then the integer 2. A text that
  // reads as no integer, boolean or finite real returns the original text `v`, not the converted
  // `num`.
  Value num = v.is_text() ? v.to_number() : v;
  if (num.is_int()) return num;
  if (num.is_bool()) return Value::integer(num.as_int());
  // NaN and infinities are not truncated; they fall through and come back as given.
  if (num.is_real() && std::isfinite(num.as_real()))
    return Value::integer(static_cast<int64_t>(std::trunc(num.as_real())));
  return v;
}

}  // namespace

// Every row gets the default, with no conditions applied, and any existing column of the target
// name is replaced.
std::optional<CohortBinMap> transform_flag(Table& df, const ComputedColDef& def) {
  Column c(std::vector<Value>(df.num_rows(), def.default_value), _dtype_of(def.default_value));
  df.set(def.target, std::move(c));
  return std::nullopt;
}

std::optional<CohortBinMap> transform_mapping(Table& df, const ComputedColDef& def) {
  const size_t n = df.num_rows();
  // Rows that fail the conditions or that no set matches keep UNASSIGNED_CODE.
  std::vector<Value> out(n, Value(UNASSIGNED_CODE));
  std::vector<uint8_t> qual = qualifying_rows(df, def.conditions);

  // Calls hit(r) for every qualifying row that `set` matches; a set on a column the table
  // lacks matches nothing.
  auto for_matches = [&](const MappingSet& set, auto&& hit) {
    int idx = df.index_of(set.column);
    if (idx < 0) return;
    const Column& c = df.col(static_cast<size_t>(idx));
    // Each set builds its own matcher. A code column compares blank-stripped texts; other columns
    // compare by value equality.
    if (def.code_column) {
      CodeMatcher m(set.values);
      for (size_t r = 0; r < n; ++r)
        if (qual[r] && m(c[r])) hit(r);
    } else {
      ValueMatcher m(set.values);
      for (size_t r = 0; r < n; ++r)
        if (qual[r] && m(c[r])) hit(r);
    }
  };

  // Sets are applied in list order and a later match overwrites an earlier one, so the last
  // matching set wins. For example, a row matched by set 1 (target 5) and set 3 (target 7) ends
  // with 7.
  if (!def.or_operator) {
    for (const MappingSet& set : def.mapping_sets) {
      const Value v = _normalise_target(set.target, def.value_type);
      for_matches(set, [&](size_t r) { out[r] = v; });
    }
  } else if (!def.mapping_sets.empty()) {
    const Value v = _normalise_target(def.mapping_sets.back().target, def.value_type);
    for (const MappingSet& set : def.mapping_sets) for_matches(set, [&](size_t r) { out[r] = v; });
  }
  // An empty set list leaves this true and gives a plain integer column. One non-integer target
  // sends the cells through Column::settled with integer as the requested dtype.
  bool int_targets = true;
  for (const MappingSet& set : def.mapping_sets)
    int_targets = int_targets && _normalise_target(set.target, def.value_type).is_int();
  df.set(def.target, int_targets ? Column(std::move(out), Dtype::Int)
                                 : Column::settled(std::move(out), Dtype::Int));
  return std::nullopt;
}

std::optional<CohortBinMap> transform_zero_out(Table& df, const ComputedColDef& def) {
  const auto& names = def.source.names;
  if (def.source.kind == Source::Kind::None || names.empty())
    throw std::runtime_error("Could not compute " + def.target + ": No source variable specified.");
  if (names.size() > 1)
    throw std::runtime_error("Could not compute " + def.target +
                             ": More than one source variable specified for zero_out.");
  // The source's dtype is kept for the result column.
  const Dtype before = df.col(names.front()).dtype();
  std::vector<Value> out = df.col(names.front()).cells();
  for (const MappingSet& set : def.mapping_sets) {
    int idx = df.index_of(set.column);
    // A set on a column the table lacks is skipped rather than raising an error.
    if (idx < 0) continue;
    const Column& tested = df.col(static_cast<size_t>(idx));
    ValueMatcher m(set.values);
    Value v = set.target;
    // An integer target written into a real column is made a real (0 becomes 0.0), so the column
    // keeps a single dtype.
    if (before == Dtype::Real && v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
    // Later sets overwrite earlier ones in the rows both match, and a missing tested cell never
    // matches.
    for (size_t r = 0; r < tested.size(); ++r)
      if (m(tested[r])) out[r] = v;
  }
  df.set(def.target, Column::settled(std::move(out), before));
  return std::nullopt;
}

std::optional<CohortBinMap> transform_aggregated(Table& df, const ComputedColDef& def) {
  if (def.row_function == nullptr || def.source.kind != Source::Kind::List)
    throw std::runtime_error("Invalid function or sources in aggregation operation for " +
                             def.target);
  const size_t n = df.num_rows();
  std::vector<const Column*> cols;
  for (const auto& name : def.source.names) cols.push_back(&df.col(name));
  std::vector<uint8_t> qual = qualifying_rows(df, def.conditions);
  std::vector<Value> out(n);
  std::vector<double> row(cols.size());
  for (size_t r = 0; r < n; ++r) {
    // Rows that fail the conditions keep a default Value and so stay missing.
    if (!qual[r]) continue;
    for (size_t j = 0; j < cols.size(); ++j) {
      const Value& cell = (*cols[j])[r];
      // Non-numeric cells go through to_number, and NaN counts as 0. For example, the cells 3,
      // missing and "2" give the row {3, 0, 2}.
      double x = cell.is_number() ? cell.number() : cell.to_number().number();
      row[j] = std::isnan(x) ? 0.0 : x;
    }
    // The result is stored as a real even when the function returns a whole number.
    out[r] = Value::real(def.row_function(row));
  }
  df.set(def.target, Column(std::move(out), Dtype::Real));
  return std::nullopt;
}

std::optional<CohortBinMap> transform_derived(Table& df, const ComputedColDef& def) {
  // Each operation replaces the target column, so with several operations only the last result
  // remains, unless an operation reads the target column itself.
  for (const auto& [func, column] : def.derived_operations) {
    if (!func) throw std::runtime_error("Invalid function in derived operation for " + def.target);
    Column result = func(df.col(column));
    df.set(def.target, std::move(result));
  }
  return std::nullopt;
}

}  // namespace vorn
