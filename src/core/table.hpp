// A table: ordered named columns of equal length over an ordered row index.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace vorn {

// How a column's cells are held, where the dataframe's column type shows in the files:
// Int columns hold only integers (no missing cell), Real columns hold reals and missing,
// Bool columns booleans, Object columns anything (texts, mixed values, tuples).
enum class Dtype : uint8_t { Int, Real, Bool, Object };

struct Column {
  std::vector<Value> cells;
  Dtype dtype = Dtype::Object;

  Column() = default;
  explicit Column(std::vector<Value> c, Dtype t = Dtype::Object) : cells(std::move(c)), dtype(t) {}

  size_t size() const { return cells.size(); }
  Value& operator[](size_t i) { return cells[i]; }
  const Value& operator[](size_t i) const { return cells[i]; }

  // A column typed the way a reader types it: whole numbers with no missing cell are Int;
  // numbers with a missing cell or a fraction are Real (integers turned into reals); all
  // booleans are Bool; anything else is Object with its cells unchanged.
  static Column infer(std::vector<Value> cells);
  // Retypes this column from its cells with the rules of infer().
  void retype();
};

class Table {
 public:
  Table() = default;

  size_t num_rows() const { return nrows_; }
  size_t num_cols() const { return names_.size(); }
  bool empty() const { return nrows_ == 0; }
  const std::vector<std::string>& names() const { return names_; }
  const std::string& name(size_t i) const { return names_[i]; }

  bool has(std::string_view name) const { return index_of(name) >= 0; }
  // Position of a column, or -1.
  int index_of(std::string_view name) const;

  Column& col(size_t i) { return cols_[i]; }
  const Column& col(size_t i) const { return cols_[i]; }
  // The named column; throws std::out_of_range naming the column when it is absent.
  Column& col(std::string_view name);
  const Column& col(std::string_view name) const;
  const Value& at(size_t row, std::string_view name) const { return col(name)[row]; }

  // Sets a column: replaces it in place when present, appends it at the end otherwise.
  // Its length must match the table's (any length for a table without columns).
  void set(std::string_view name, Column c);
  void drop(std::string_view name);
  void rename(std::string_view from, std::string_view to);
  // Sets the row count of a table without columns (a table of n empty rows).
  void set_num_rows(size_t n);

  // A new table with the given rows, in the given order (repeats allowed).
  Table take_rows(const std::vector<size_t>& rows) const;
  // A new table with the given columns, in the given order.
  Table select(const std::vector<std::string>& names) const;

 private:
  void reindex();

  std::vector<std::string> names_;
  std::vector<Column> cols_;
  absl::flat_hash_map<std::string, size_t> index_;
  size_t nrows_ = 0;
};

}  // namespace vorn
