// The "quantile_bins" transform: score quintiles (or any n bins) per block of qualifying rows,
// with range labels built from the interpolated cut points.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/status_codes.hpp"
#include "pre_processing/compute_cols.hpp"
#include "pre_processing/transforms/row_match.hpp"
#include "utils/handling.hpp"
#include "utils/quantiles.hpp"

namespace vorn {
namespace {

constexpr const char* EN_DASH = "\xE2\x80\x93";

std::string _label_end(double cut, int precision) {
  return half_up(Value::real(cut), precision).to_text();
}

struct Block {
  std::vector<std::string> texts;  // the grouping values in text form
  std::vector<size_t> rows;        // qualifying rows of the block, in table order
};

// Splits the qualifying rows into blocks by their grouping values (a missing value is a value
// of its own); blocks come ordered by their grouping texts.
std::vector<Block> _blocks(const Table& df, const std::vector<uint8_t>& qual,
                           const std::vector<std::string>& group_vars) {
  const size_t n = df.num_rows();
  std::vector<Block> blocks;
  if (group_vars.empty()) {
    blocks.emplace_back();
    for (size_t r = 0; r < n; ++r)
      if (qual[r]) blocks.back().rows.push_back(r);
    return blocks;
  }
  // Block id per row, refined one grouping column at a time: (previous block, value code).
  std::vector<uint32_t> block_of(n, 0);
  std::vector<std::vector<std::string>> texts(1);
  for (const auto& name : group_vars) {
    int idx = df.index_of(name);
    const Column* c = idx < 0 ? nullptr : &df.col(static_cast<size_t>(idx));
    absl::flat_hash_map<Value, uint32_t, ValueHash, ValueKeyEq> codes;
    std::vector<std::string> code_text;
    absl::flat_hash_map<uint64_t, uint32_t> refined;
    std::vector<std::vector<std::string>> next_texts;
    for (size_t r = 0; r < n; ++r) {
      if (!qual[r]) continue;
      Value v = c ? (*c)[r] : Value();
      auto [it, fresh] = codes.try_emplace(v, static_cast<uint32_t>(code_text.size()));
      if (fresh) code_text.push_back(v.to_text());
      uint64_t key = (static_cast<uint64_t>(block_of[r]) << 32) | it->second;
      auto [bt, bfresh] = refined.try_emplace(key, static_cast<uint32_t>(next_texts.size()));
      if (bfresh) {
        next_texts.push_back(texts[block_of[r]]);
        next_texts.back().push_back(code_text[it->second]);
      }
      block_of[r] = bt->second;
    }
    texts = std::move(next_texts);
  }
  blocks.resize(texts.size());
  for (size_t b = 0; b < texts.size(); ++b) blocks[b].texts = std::move(texts[b]);
  for (size_t r = 0; r < n; ++r)
    if (qual[r]) blocks[block_of[r]].rows.push_back(r);
  std::sort(blocks.begin(), blocks.end(),
            [](const Block& a, const Block& b) { return a.texts < b.texts; });
  return blocks;
}

// Cell value and bin key of bin `bin` ("-1" for unknown) in a block.
struct BinForm {
  Value cell;
  Value key;
};

BinForm _bin_form(const std::string& bin, const Block& block, bool grouped) {
  std::vector<std::string> parts{bin};
  parts.insert(parts.end(), block.texts.begin(), block.texts.end());
  Value cell = Value::tuple(parts);
  return {cell, grouped ? cell : Value(bin)};
}

// A numeric cell as a double (the cell is an integer or a real).
double _number(const Value& v) {
  return v.is_int() ? static_cast<double>(v.as_int()) : v.as_real();
}

// Puts into place, ascending, the order statistics that the n-bin cut points read (positions
// i and i + 1 of every interpolation, the first and the last), leaving the other values
// unordered: the cut points come out as from a fully sorted vector, in linear rather than
// n log n time.
void _place_cut_statistics(std::vector<double>& values, int n) {
  const size_t last = values.size() - 1;
  std::vector<size_t> needed = {0, last};
  for (int k = 0; k <= n; ++k) {
    double h = static_cast<double>(last) * (static_cast<double>(k) / static_cast<double>(n));
    size_t i = static_cast<size_t>(std::floor(h));
    if (i >= last) continue;
    needed.push_back(i);
    needed.push_back(i + 1);
  }
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  size_t from = 0;  // values before `from` are in place and no larger than any after
  for (size_t at : needed) {
    auto first = values.begin() + static_cast<std::ptrdiff_t>(from);
    auto nth = values.begin() + static_cast<std::ptrdiff_t>(at);
    if (at == from)
      std::iter_swap(nth, std::min_element(first, values.end()));
    else
      std::nth_element(first, nth, values.end());
    from = at + 1;
  }
}

void _bin_block(const Block& block, bool grouped, const Column& scores, int n, int precision,
                std::vector<Value>& out, BinLabels& labels) {
  std::vector<double> valid;
  valid.reserve(block.rows.size());
  for (size_t r : block.rows) {
    const Value& v = scores[r];
    if (v.is_number() && _number(v) >= 0) valid.push_back(_number(v));
  }
  if (valid.empty()) return;  // rows stay missing
  _place_cut_statistics(valid, n);
  if (valid.front() == valid.back()) return;  // rows stay missing

  std::vector<double> cuts(static_cast<size_t>(n) + 1);
  for (int k = 0; k <= n; ++k)
    cuts[static_cast<size_t>(k)] =
        interpolated_quantile(valid, static_cast<double>(k) / static_cast<double>(n));
  std::vector<std::string> range(static_cast<size_t>(n) + 1);
  std::vector<BinForm> forms(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    size_t kk = static_cast<size_t>(k);
    range[kk] = _label_end(cuts[kk - 1], precision) + EN_DASH + _label_end(cuts[kk], precision);
    forms[kk] = _bin_form(std::to_string(k), block, grouped);
  }
  forms[0] = _bin_form("-1", block, grouped);

  std::vector<uint8_t> entered(static_cast<size_t>(n) + 1, 0);
  for (size_t r : block.rows) {
    const Value& v = scores[r];
    if (!v.is_number()) continue;
    double x = _number(v);
    if (x == UNKNOWN_CODE || x == NOT_APPLICABLE_CODE) {
      out[r] = forms[0].cell;
      if (!entered[0]) {
        labels.insert_or_assign(forms[0].key, "Unknown");
        entered[0] = 1;
      }
      continue;
    }
    if (!(x >= 0)) continue;
    size_t k = static_cast<size_t>(n);
    while (k > 1 && !(x >= cuts[k - 1])) --k;
    out[r] = forms[k].cell;
    if (!entered[k]) {
      if (!labels.contains(forms[k].key)) labels.insert_or_assign(forms[k].key, range[k]);
      entered[k] = 1;
    }
  }
  for (size_t k = 1; k <= static_cast<size_t>(n); ++k)
    if (!entered[k] && !labels.contains(forms[k].key))
      labels.insert_or_assign(forms[k].key, range[k]);
}

}  // namespace

std::optional<CohortBinMap> transform_quantile_bins(Table& df, const ComputedColDef& def) {
  if (def.source.kind == Source::Kind::None || def.source.names.empty())
    throw std::runtime_error("Could not compute " + def.target + ": No source variable specified.");
  if (!def.precision)
    throw std::runtime_error("Could not compute " + def.target +
                             ": No precision specified for quantile_bins.");
  if (def.bins < 1)
    throw std::runtime_error("Could not compute " + def.target +
                             ": The number of bins must be at least 1.");
  const Column& scores = df.col(def.source.names.front());
  CohortBinMap bin_map;
  BinLabels& labels = bin_map[def.dataset][def.target];

  std::vector<uint8_t> qual = qualifying_rows(df, def.conditions);
  std::vector<Value> out(df.num_rows());
  const bool grouped = !def.group_vars.empty();
  for (const Block& block : _blocks(df, qual, def.group_vars))
    _bin_block(block, grouped, scores, def.bins, *def.precision, out, labels);
  df.set(def.target, Column(std::move(out), Dtype::Object));
  return bin_map;
}

}  // namespace vorn
