#include "core/table.hpp"

#include <cmath>
#include <stdexcept>

namespace vorn {

Column Column::infer(std::vector<Value> cells) {
  Column c(std::move(cells));
  c.retype();
  return c;
}

void Column::retype() {
  bool all_bool = !cells.empty();
  bool all_num = true;
  bool any_missing = false, any_fraction = false;
  for (const Value& v : cells) {
    if (!v.is_bool()) all_bool = false;
    if (v.is_missing()) {
      any_missing = true;
    } else if (v.is_real()) {
      if (v.as_real() != std::trunc(v.as_real())) any_fraction = true;
      // Reals beyond the integer range (infinities included) stay reals.
      any_fraction = any_fraction || !(std::fabs(v.as_real()) < 9.2e18);
    } else if (!v.is_int()) {
      all_num = false;
    }
  }
  if (all_bool) {
    dtype = Dtype::Bool;
    return;
  }
  if (!all_num) {
    dtype = Dtype::Object;
    return;
  }
  bool any_real = false;
  for (const Value& v : cells) any_real = any_real || v.is_real();
  if (!any_missing && !any_fraction && !any_real) {
    dtype = Dtype::Int;
    return;
  }
  if (!any_missing && !any_fraction) {
    // whole reals with no gap: integers
    for (Value& v : cells) v = Value::integer(static_cast<int64_t>(v.number()));
    dtype = Dtype::Int;
    return;
  }
  for (Value& v : cells)
    if (v.is_int()) v = Value::real(static_cast<double>(v.as_int()));
  dtype = Dtype::Real;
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
  reindex();
}

void Table::rename(std::string_view from, std::string_view to) {
  int i = index_of(from);
  if (i < 0) return;
  names_[static_cast<size_t>(i)] = std::string(to);
  reindex();
}

void Table::set_num_rows(size_t n) {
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
    Column nc;
    nc.dtype = c.dtype;
    nc.cells.reserve(rows.size());
    for (size_t r : rows) nc.cells.push_back(c.cells[r]);
    out.cols_.push_back(std::move(nc));
  }
  return out;
}

Table Table::select(const std::vector<std::string>& names) const {
  Table out;
  out.nrows_ = nrows_;
  for (const auto& n : names) out.set(n, col(n));
  return out;
}

void Table::reindex() {
  index_.clear();
  for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
}

}  // namespace vorn
