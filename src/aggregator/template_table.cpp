/*
 * Builds a sorted table of packed keys for all template rows across the aggregation tasks.
 * add_task expands each distinct task spec through visit_template into rows of 16-bit local text
 * codes, one per slot, with a parallel list of labels. finish ranks the texts by code point, packs
 * each row's ranks into one integer with the dataset most significant, sorts by key and row
 * number, and drops exact repeats. finish reads only the rows gathered so far.
 */
#include "aggregator/template_table.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "core/radix_sort.hpp"

namespace vorn::aggregation {
namespace {

std::string _spec_signature(const AggRule& r) {
  // Control characters separate the fields, and each value carries its kind number before its
  // text, so an integer and a text that print alike give different signatures.
  std::string s = r.tab + '\x1f' + r.dataset_name + '\x1e';
  for (const auto& [name, values] : r.fixed_spec) {
    s += name + '\x1d';
    for (const Value& v : values)
      s += std::to_string(static_cast<int>(v.kind())) + v.to_text() + '\x1f';
  }
  s += '\x1e';
  for (const auto& [name, def] : r.subgroup_spec) {
    s += name + (def.composite ? "\x1d"
                                 "c"
                               : "\x1d"
                                 "s");
    for (const auto& c : def.constraints) s += c + '\x1c';
    for (const Value& v : def.values)
      s += std::to_string(static_cast<int>(v.kind())) + v.to_text() + '\x1f';
    s += '\x1e';
  }
  return s;
}

}  // namespace

void TemplateBuilder::add_task(const AggRule& r) {
  // A spec that matches an earlier one, including its tab and dataset name, adds no rows.
  if (!seen_specs_.emplace(_spec_signature(r), true).second) return;
  const uint16_t overall = local(intern_text(OVERALL_KEY));
  const size_t m = r.fixed_spec.size();
  // Maps each fixed-spec position to its slot in dims_. A dimension the builder does not track
  // keeps -1 and is left at the overall code.
  std::vector<int> dim_slot(m, -1);
  std::vector<std::vector<uint16_t>> list_codes(m);
  size_t p = 0;
  for (const auto& [name, values] : r.fixed_spec) {
    for (size_t d = 0; d < dims_.size(); ++d)
      if (dims_[d] == name) dim_slot[p] = static_cast<int>(d);
    for (const Value& v : values) list_codes[p].push_back(local(key_id(v)));
    ++p;
  }
  std::vector<uint16_t> sub_names;
  std::vector<std::vector<uint16_t>> sub_values;
  std::vector<std::vector<Value>> sub_labels;
  std::vector<std::vector<std::vector<uint16_t>>> elements;  // tuple parts, per subgroup value
  for (const auto& [name, def] : r.subgroup_spec) {
    sub_names.push_back(local(intern_text(name)));
    sub_values.emplace_back();
    sub_labels.emplace_back();
    elements.emplace_back();
    for (const Value& v : def.values) {
      auto [value, label] = subgroup_value_and_label(v);
      sub_values.back().push_back(local(key_id(value)));
      sub_labels.back().push_back(label);
      // One element list per value, empty for a non-tuple value, so enforced lookups index by
      // value position.
      elements.back().emplace_back();
      if (v.is_tuple())
        for (const std::string& part : v.as_tuple())
          elements.back().back().push_back(local(intern_text(part)));
    }
  }
  const uint16_t tab = local(intern_text(r.tab)), dataset = local(intern_text(r.dataset_name));
  // The code used when an enforced element lies past the end of the tuple.
  const uint16_t missing = local(intern_text("nan"));
  const Value overall_label(OVERALL_CODE);
  Row base{};
  // Slot 0 holds the tab or dataset and slots 1 to dims_.size() hold the dimensions.
  for (size_t d = 0; d < dims_.size(); ++d) base[1 + d] = overall;
  visit_template(r.fixed_spec, r.subgroup_spec, [&](const RowShape& s) {
    Row k = base;
    k[0] = s.subgroup == -2 ? dataset : tab;
    for (size_t q = 0; q < m; ++q) {
      int code = s.assign[q];
      if (code == -1 || dim_slot[q] < 0) continue;
      uint16_t id;
      if (code >= 0) {
        id = list_codes[q][code];
      } else {
        const auto& parts = elements[s.subgroup][s.value];
        size_t e = static_cast<size_t>(enforced_element(code));
        id = e < parts.size() ? parts[e] : missing;
      }
      k[1 + dim_slot[q]] = id;
    }
    if (s.subgroup >= 0) {
      k[SGVAR] = sub_names[s.subgroup];
      k[SGVAL] = sub_values[s.subgroup][s.value];
      rows_.push_back(k);
      labels_.push_back(sub_labels[s.subgroup][s.value]);
    } else {
      k[SGVAR] = overall;
      k[SGVAL] = overall;
      rows_.push_back(k);
      labels_.push_back(overall_label);
    }
  });
}

Template TemplateBuilder::finish() {
  Template t;
  t.slots = dims_.size() + 3;
  // Rank the texts in code-point order.
  std::vector<uint32_t> order(texts_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return text_of(texts_[a]) < text_of(texts_[b]); });
  std::vector<uint32_t> rank(texts_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = static_cast<uint32_t>(i);
    t.text_of_rank.push_back(texts_[order[i]]);
    t.rank_of.emplace(texts_[order[i]], static_cast<uint32_t>(i));
  }
  // Enough bits for every rank: 5 texts give bit_width(5) = 3, and ranks 0 to 4 fit in 3 bits.
  t.bits = std::max(1, static_cast<int>(std::bit_width(texts_.size())));
  // The key must fit in a u128. For example, 11 slots (8 dimensions) at 12 bits each would need
  // 132 bits and are rejected.
  if (static_cast<size_t>(t.bits) * t.slots > 128)
    throw std::invalid_argument("aggregation task table has too many distinct key texts");
  // The row slot each key slot reads: dataset, the dimensions, subgroup name and value.
  std::vector<size_t> source(t.slots);
  for (size_t slot = 0; slot < t.slots; ++slot)
    source[slot] = slot == 0 ? 0 : slot == t.slots - 2 ? SGVAR : slot == t.slots - 1 ? SGVAL : slot;
  auto pack = [&]<class Int>(size_t i) {
    Int key = 0;
    for (size_t slot : source) key = (key << t.bits) | rank[rows_[i][slot]];
    return key;
  };
  t.keys.reserve(rows_.size());
  t.labels.reserve(rows_.size());
  // Exact repetitions go; the same key with another label stays as a repeat of its first row.
  size_t run_start = 0;
  auto take = [&](u128 key, uint32_t src) {
    const Value& label = labels_[src];
    // Sorting makes equal keys adjacent, and run_start is the first index of the current run.
    if (!t.keys.empty() && t.keys.back() == key) {
      bool seen = false;
      for (size_t j = run_start; j < t.keys.size() && !seen; ++j)
        seen = t.labels[j].same_key(label);
      if (seen) return;
      // Records the repeat's own index together with the index of its run's first row.
      t.repeats.emplace_back(static_cast<uint32_t>(t.keys.size()),
                             static_cast<uint32_t>(run_start));
    } else {
      run_start = t.keys.size();
    }
    t.keys.push_back(key);
    t.labels.push_back(label);
  };
  // Rows in order of (key, row). When the key and the row number fit in 64 bits together, both
  // go into one integer (key above, row below), which sorts the same and much faster.
  const int key_bits = t.bits * static_cast<int>(t.slots);
  const int row_bits = std::max(1, static_cast<int>(std::bit_width(rows_.size())));
  if (key_bits + row_bits <= 64) {
    std::vector<uint64_t> packed(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
      packed[i] = (pack.operator()<uint64_t>(i) << row_bits) | i;
    sort_packed(packed, key_bits + row_bits);
    const uint64_t row_mask = (uint64_t{1} << row_bits) - 1;
    for (uint64_t p : packed) take(p >> row_bits, static_cast<uint32_t>(p & row_mask));
  } else {
    std::vector<std::pair<u128, uint32_t>> packed(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
      packed[i] = {pack.operator()<u128>(i), static_cast<uint32_t>(i)};
    // Pairs compare by key and then by row, which gives the same order as the packed path.
    std::sort(packed.begin(), packed.end());
    for (const auto& [key, src] : packed) take(key, src);
  }
  return t;
}

uint16_t TemplateBuilder::local(TextId id) {
  // Codes are dense and assigned in first-seen order; finish indexes rank by them.
  auto [it, fresh] = local_of_.emplace(id, static_cast<uint16_t>(texts_.size()));
  if (fresh) {
    // Throws once 0xffff texts are registered, so codes stay within 0 to 0xfffe.
    if (texts_.size() >= 0xffff)
      throw std::invalid_argument("aggregation task table has too many distinct key texts");
    texts_.push_back(id);
  }
  return it->second;
}

}  // namespace vorn::aggregation
