// A table: ordered named columns of equal length over an ordered row index.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace vorn {

// How a column's cells are held, where the dataframe's column type shows in the files:
// Int columns hold only integers (no missing cell), Real columns hold reals and missing,
// Bool columns booleans, Object columns anything (texts, mixed values, tuples).
enum class Dtype : uint8_t { Int, Real, Bool, Object };

// A column: cells and the type they are held as. The type always fits the cells (see `fits`),
// so every rule that decides a column's type after a change lives here, written once.
class Column {
 public:
  Column() = default;
  // Cells of a known type; they must fit it (checked in debug builds).
  explicit Column(std::vector<Value> cells, Dtype dtype = Dtype::Object);

  // A column typed the way a reader types it: whole numbers with no missing cell are Int;
  // numbers with a missing cell or a fraction are Real (integers turned into reals); all
  // booleans are Bool; anything else is Object with its cells unchanged.
  static Column infer(std::vector<Value> cells);
  // Cells that are numbers or missing: Int when every cell is an integer and `allow_int`,
  // Real otherwise (integers turned into reals). Any other cell makes the column Object.
  static Column numeric(std::vector<Value> cells, bool allow_int = true);
  // Every cell read as a number (Value::to_number); nothing when a cell that is not missing
  // does not read as one. Typed as numeric().
  static std::optional<Column> from_numbers(const Column& c);
  // Cells of a column of type `before` after a transform changed some of them: an Object
  // column stays Object; all integers give Int (Real when it was Real); numbers and missing
  // give Real; anything else Object.
  static Column settled(std::vector<Value> cells, Dtype before);
  // Cells of a column of type `before` into which missing cells entered (a join or a stack
  // with gaps): Int becomes Real, Bool becomes Object, the others keep their type.
  static Column with_gap(std::vector<Value> cells, Dtype before);

  // Whether a cell may stand in a column of type `t`: Int holds integers, Real reals and
  // missing, Bool booleans, Object anything.
  static bool fits(Dtype t, const Value& v);

  size_t size() const { return cells_.size(); }
  Dtype dtype() const { return dtype_; }
  const std::vector<Value>& cells() const { return cells_; }
  const Value& operator[](size_t i) const { return cells_[i]; }

  // Sets one cell, widening the type only as far as the new cell needs: an integer in a Real
  // column is stored as a real; a missing cell or a real turns an Int column Real; any other
  // cell that does not fit turns the column Object.
  void set(size_t i, Value v);
  // Sets every missing cell to `fill`, as set() does.
  void fill_missing(const Value& fill);
  // Holds the column as Object (which fits any cells), e.g. once its cells became labels.
  void to_object() { dtype_ = Dtype::Object; }
  // Hands the cells over, leaving the column empty; the caller builds the new column from
  // them (e.g. with settled() or the constructor).
  std::vector<Value> take_cells() {
    std::vector<Value> out = std::move(cells_);
    cells_.clear();
    return out;
  }

 private:
  // The type the column needs to also hold `v` (its own type when `v` fits).
  Dtype _widened(const Value& v) const;
  void _retype_as(Dtype t);

  std::vector<Value> cells_;
  Dtype dtype_ = Dtype::Object;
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
