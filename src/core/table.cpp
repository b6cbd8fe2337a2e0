/*
 * Typed columns of Values and tables of named columns. A column keeps a Dtype that its cells fit:
 * the factory functions choose it from the cells, and set() widens it (Int to Real, anything to
 * Object) but never narrows it. A table keeps names_, cols_ and index_ (name to position) in step,
 * with every column nrows_ long.
 */
#include "core/table.hpp"

#include <cassert>
#include <cmath>
#include <stdexcept>

namespace vorn {

Column::Column(std::vector<Value> cells, Dtype dtype) : cells_(std::move(cells)), dtype_(dtype) {
#ifndef NDEBUG
  for (const Value& v : cells_) assert(fits(dtype_, v) && "cell does not fit the column type");
#endif
}

bool Column::fits(Dtype t, const Value& v) {
  switch (t) {
    case Dtype::Int:
      return v.is_int();
    case Dtype::Real:
      // Of the typed kinds, only Real admits missing cells.
      return v.is_real() || v.is_missing();
    case Dtype::Bool:
      return v.is_bool();
    case Dtype::Object:
      return true;
  }
  return false;
}

Column Column::infer(std::vector<Value> cells) {
  // An empty list is not all booleans: with no flag set it becomes an empty Int column.
  bool all_bool = !cells.empty();
  bool any_missing = false, any_fraction = false, any_other = false;
  for (const Value& v : cells) {
    if (!v.is_bool()) all_bool = false;
    if (v.is_missing()) {
      any_missing = true;
    } else if (v.is_real()) {
      if (v.as_real() != std::trunc(v.as_real())) any_fraction = true;
      // Reals beyond the integer range (infinities included) stay reals.
      any_fraction = any_fraction || !(std::fabs(v.as_real()) < 9.2e18);
    } else if (!v.is_int()) {
      any_other = true;
    }
  }
  if (all_bool) return Column(std::move(cells), Dtype::Bool);
  if (any_other) return Column(std::move(cells), Dtype::Object);
  // E.g. {1, 2.0} becomes an Int column {1, 2}; {1, missing} goes to numeric() and becomes Real
  // {1.0, missing}; any text makes it Object.
  if (!any_missing && !any_fraction) {
    // whole numbers with no gap: integers
    for (Value& v : cells)
      if (v.is_real()) v = Value::integer(static_cast<int64_t>(v.as_real()));
    return Column(std::move(cells), Dtype::Int);
  }
  return numeric(std::move(cells), false);
}

Column Column::numeric(std::vector<Value> cells, bool allow_int) {
  bool all_int = allow_int, all_num = true;
  for (const Value& v : cells) {
    if (!v.is_int()) all_int = false;
    if (!v.is_number() && !v.is_missing()) all_num = false;
  }
  if (all_int) return Column(std::move(cells), Dtype::Int);
  if (!all_num) return Column(std::move(cells), Dtype::Object);
  for (Value& v : cells)
    if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  return Column(std::move(cells), Dtype::Real);
}

std::optional<Column> Column::from_numbers(const Column& c) {
  std::vector<Value> cells;
  cells.reserve(c.size());
  for (const Value& v : c.cells_) {
    if (v.is_missing()) {
      cells.emplace_back();
      continue;
    }
    Value n = v.to_number();
    // One cell that has no number fails the whole column; missing cells stay missing.
    if (n.is_missing()) return std::nullopt;
    cells.push_back(n);
  }
  return numeric(std::move(cells));
}

Column Column::settled(std::vector<Value> cells, Dtype before) {
  if (before == Dtype::Object) return Column(std::move(cells), Dtype::Object);
  // A Real column stays Real even when every cell is now an integer.
  return numeric(std::move(cells), before != Dtype::Real);
}

Column Column::with_gap(std::vector<Value> cells, Dtype before) {
  switch (before) {
    case Dtype::Int:
      // A gap turns Int into Real (or Object when a cell is not a number) and Bool into Object,
      // types that can hold a missing cell.
      return numeric(std::move(cells), false);
    case Dtype::Bool:
      return Column(std::move(cells), Dtype::Object);
    default:
      return Column(std::move(cells), before);
  }
}

Dtype Column::_widened(const Value& v) const {
  switch (dtype_) {
    case Dtype::Int:
      if (v.is_int()) return Dtype::Int;
      return v.is_real() || v.is_missing() ? Dtype::Real : Dtype::Object;
    case Dtype::Real:
      return v.is_number() || v.is_missing() ? Dtype::Real : Dtype::Object;
    case Dtype::Bool:
      return v.is_bool() ? Dtype::Bool : Dtype::Object;
    case Dtype::Object:
      break;
  }
  return Dtype::Object;
}

void Column::_retype_as(Dtype t) {
  if (t == Dtype::Real)
    for (Value& v : cells_)
      if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  dtype_ = t;
}

void Column::set(size_t i, Value v) {
  const Dtype t = _widened(v);
  // Widening first converts the existing cells: setting 2.5 in the Int column {1, 2} makes it Real
  // {1.0, 2.0} before the cell is stored.
  if (t != dtype_) _retype_as(t);
  if (dtype_ == Dtype::Real && v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  cells_[i] = v;
}

void Column::fill_missing(const Value& fill) {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].is_missing()) set(i, fill);
}

int Table::index_of(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? -1 : static_cast<int>(it->second);
}

Column& Table::col(std::string_view name) {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) throw std::out_of_range("no column '" + std::string(name) + "'");
  return cols_[it->second];
}

const Column& Table::col(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) throw std::out_of_range("no column '" + std::string(name) + "'");
  return cols_[it->second];
}

void Table::set(std::string_view name, Column c) {
  // The first column set on a table with no columns and no rows fixes the row count.
  if (names_.empty() && nrows_ == 0) nrows_ = c.size();
  if (c.size() != nrows_)
    throw std::invalid_argument("column '" + std::string(name) + "' has " +
                                std::to_string(c.size()) + " rows, table has " +
                                std::to_string(nrows_));
  auto it = index_.find(std::string(name));
  if (it != index_.end()) {
    cols_[it->second] = std::move(c);
    return;
  }
  names_.emplace_back(name);
  cols_.push_back(std::move(c));
  index_.emplace(names_.back(), names_.size() - 1);
}

void Table::drop(std::string_view name) {
  int i = index_of(name);
  if (i < 0) return;
  names_.erase(names_.begin() + i);
  cols_.erase(cols_.begin() + i);
  // Erasing shifts later positions, so index_ is rebuilt.
  reindex();
}

void Table::rename(std::string_view from, std::string_view to) {
  int i = index_of(from);
  if (i < 0) return;
  names_[static_cast<size_t>(i)] = std::string(to);
  reindex();
}

void Table::set_num_rows(size_t n) {
  // Only a table without columns takes a row count this way; otherwise the count comes from its
  // columns.
  if (!names_.empty()) throw std::logic_error("set_num_rows on a table with columns");
  nrows_ = n;
}

Table Table::take_rows(const std::vector<size_t>& rows) const {
  Table out;
  out.names_ = names_;
  out.index_ = index_;
  out.nrows_ = rows.size();
  out.cols_.reserve(cols_.size());
  for (const Column& c : cols_) {
    std::vector<Value> cells;
    cells.reserve(rows.size());
    for (size_t r : rows) cells.push_back(c[r]);
    // Rows may repeat or come in any order; each column keeps its Dtype, and names and index are
    // copied unchanged.
    out.cols_.emplace_back(std::move(cells), c.dtype());
  }
  return out;
}

Table Table::select(const std::vector<std::string>& names) const {
  Table out;
  out.nrows_ = nrows_;
  // Columns are copied in the order of names, each through set(), so an absent name throws
  // std::out_of_range.
  for (const auto& n : names) out.set(n, col(n));
  return out;
}

void Table::reindex() {
  index_.clear();
  for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
}

}  // namespace vorn
