// Sheet layouts a real template may have besides the plain one: blank rows between students and
// the columns in another order. A sink in front of the sheet's own sink rearranges the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "make_sample/cohort.hpp"
#include "make_sample/random.hpp"

namespace vorn::sample {

struct Layout {
  size_t blank_row_every = 0;  // a blank row after every this many students; 0: none
  bool shuffle_columns = false;
  uint64_t seed = 0;  // of the column order
};

class LayoutSink : public RowSink {
 public:
  LayoutSink(RowSink& next, const Layout& layout) : next_(next), layout_(layout) {}

  void header(const std::vector<std::string>& names) override {
    order_.resize(names.size());
    std::iota(order_.begin(), order_.end(), size_t(0));
    if (layout_.shuffle_columns) {
      Rng rng(derive_seed(layout_.seed, 11));
      for (size_t i = order_.size(); i > 1; --i)
        std::swap(order_[i - 1], order_[size_t(rng.uniform_int(0, int64_t(i) - 1))]);
    }
    std::vector<std::string> out;
    for (size_t k : order_) out.push_back(names[k]);
    next_.header(out);
  }

  void row(const std::vector<Cell>& cells) override {
    std::vector<Cell> out;
    out.reserve(cells.size());
    for (size_t k : order_) out.push_back(cells[k]);
    next_.row(out);
    if (layout_.blank_row_every > 0 && ++students_ % layout_.blank_row_every == 0)
      next_.row(std::vector<Cell>(cells.size(), Cell::blank()));
  }

 private:
  RowSink& next_;
  Layout layout_;
  std::vector<size_t> order_;
  size_t students_ = 0;
};

}  // namespace vorn::sample
