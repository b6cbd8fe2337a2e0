// The aggregates of one task computed group by group, as the reference for the engine's fast path
// and its fallback for values whose exact sums need the general algorithm.
#include <absl/container/flat_hash_map.h>

#include <bit>
#include <cmath>

#include "aggregator/aggregate_values.hpp"
#include "aggregator/aggregation_engine.hpp"
#include "aggregator/exact_sum.hpp"

namespace vorn {

using namespace aggregation;
namespace {

// A group's key: slot q holds the value of fixed[q] when bit q of the mask is set, and the last
// slot holds the subgroup bin. Unused slots keep a default Value, so keys from one mask compare
// consistently.
struct GroupKey {
  std::array<Value, MAX_FIXED_DIMS + 1> v;
  bool operator==(const GroupKey& o) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (!v[i].same_key(o.v[i])) return false;
    return true;
  }
};
// Folds each slot's hash into the running value with a multiply and xor, so the same values in
// different slots hash differently.
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    size_t h = 0;
    for (const Value& x : k.v) h = h * 1000003u ^ x.hash();
    return h;
  }
};
// Only one of sum and int_sum is fed, chosen by integer_sums for the whole task.
struct GroupAcc {
  int64_t count = 0;
  ExactSum sum;
  __int128 int_sum = 0;  // integer columns: the exact sum
};

// Marks rows that joined no group because a grouped dimension was missing. _rescue_means skips
// these rows.
constexpr size_t NO_GROUP = static_cast<size_t>(-1);

// The means of the groups whose sums left the range of doubles, formed from their values scaled
// down by a power of two (exact), so that a mean of finite values stays finite.
void _rescue_means(const std::vector<size_t>& rows, const std::vector<size_t>& group_of,
                   const Column& var, std::vector<std::pair<GroupKey, GroupAcc>>& groups,
                   std::vector<double>& means) {
  // shift[g] is the bit width of the group's count, e.g. 5 rows give 3, so each value is scaled by
  // 1/8. The scaled sum of count values is then below the largest double, and multiplying the mean
  // back by 2^shift restores its size.
  std::vector<int> shift(groups.size(), 0);
  std::vector<ExactSum> scaled(groups.size());
  bool any = false;
  for (size_t g = 0; g < groups.size(); ++g)
    if (groups[g].second.sum.overflowed()) {
      shift[g] = std::bit_width(static_cast<uint64_t>(groups[g].second.count));
      any = true;
    }
  if (!any) return;
  // The values are re-read row by row because ExactSum keeps no copy of them.
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t g = group_of[i];
    if (g != NO_GROUP && shift[g] > 0) scaled[g].add(std::ldexp(var[rows[i]].number(), -shift[g]));
  }
  for (size_t g = 0; g < groups.size(); ++g)
    if (shift[g] > 0)
      means[g] =
          std::ldexp(scaled[g].result() / static_cast<double>(groups[g].second.count), shift[g]);
}

}  // namespace

Table _aggregate_for_rule(const Table& df, const AggRule& rule,
                          const std::vector<std::string>& all_fixed_dims) {
  const AggFunc func = rule.func;
  const Column& var = df.col(rule.variable);
  // Exact integer sums are used only if the column qualifies and every kept cell is an integer or
  // a boolean.
  bool integer_sums = int_sums(var);
  std::vector<size_t> kept;
  for (size_t r = 0; r < df.num_rows(); ++r) {
    double x = var[r].number();
    // A NaN reading fails both comparisons, so such rows are never kept.
    if (rule.include_zero ? x >= 0 : x > 0) kept.push_back(r);
  }
  for (size_t r : kept) integer_sums = integer_sums && (var[r].is_int() || var[r].is_bool());
  std::vector<std::string> fixed;
  for (const auto& kv : rule.fixed_spec) fixed.push_back(kv.first);
  const size_t m = fixed.size();
  auto dim_value = [&](const std::string& d, size_t r) {
    return df.has(d) ? normalize_bin_value(df.col(d)[r]) : Value();
  };

  std::vector<Value> c_ds, c_sv, c_sval, c_metric;
  std::vector<std::vector<Value>> c_dims(all_fixed_dims.size());
  // Groups `rows` by the fixed keys whose bits are set in `mask`, and by the subgroup bin when
  // `sg` is given. With `always`, a single empty group is still emitted when no row forms one.
  auto run = [&](const std::vector<size_t>& rows, const std::string* sg, uint32_t mask,
                 bool always) {
    absl::flat_hash_map<GroupKey, size_t, GroupKeyHash> index;
    std::vector<std::pair<GroupKey, GroupAcc>> groups;
    std::vector<size_t> group_of(rows.size(), NO_GROUP);
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t r = rows[i];
      GroupKey k;
      bool skip = false;
      for (size_t q = 0; q < m; ++q)
        if (mask & (1u << q)) {
          k.v[q] = dim_value(fixed[q], r);
          if (k.v[q].is_missing()) skip = true;
        }
      // Rows missing a grouped dimension join no group for this mask, but they still count under
      // masks that leave that dimension out.
      if (skip) continue;
      if (sg) k.v[MAX_FIXED_DIMS] = extract_subgroup_bin(df.col(*sg)[r]);
      auto [it, fresh] = index.emplace(k, groups.size());
      if (fresh) groups.emplace_back(k, GroupAcc{});
      group_of[i] = it->second;
      GroupAcc& a = groups[it->second].second;
      ++a.count;
      if (integer_sums)
        a.int_sum += var[r].as_int();
      else
        a.sum.add(var[r].number());
    }
    // The placeholder group has count 0: its Count is 0, its Sum is zero, and its Mean is left as
    // an empty Value by the count check below.
    if (groups.empty() && always) groups.emplace_back(GroupKey{}, GroupAcc{});
    std::vector<double> means(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      const GroupAcc& a = groups[g].second;
      const double s = integer_sums ? static_cast<double>(a.int_sum) : a.sum.result();
      means[g] = s / static_cast<double>(a.count);
    }
    if (func == AggFunc::Mean && !integer_sums) _rescue_means(rows, group_of, var, groups, means);
    for (size_t g = 0; g < groups.size(); ++g) {
      auto& [k, a] = groups[g];
      c_ds.emplace_back(rule.tab);
      for (size_t d = 0; d < all_fixed_dims.size(); ++d) {
        // Dimensions not grouped by this mask, or not in the task at all, get the "Overall" code.
        Value v(OVERALL_CODE);
        for (size_t q = 0; q < m; ++q)
          if ((mask & (1u << q)) && fixed[q] == all_fixed_dims[d]) v = k.v[q];
        c_dims[d].push_back(v);
      }
      c_sv.push_back(sg ? Value(*sg) : Value(OVERALL_CODE));
      c_sval.push_back(sg ? k.v[MAX_FIXED_DIMS] : Value(OVERALL_CODE));
      switch (func) {
        case AggFunc::Count:
          c_metric.push_back(Value::integer(a.count));
          break;
        case AggFunc::Sum:
          c_metric.push_back(integer_sums
                                 ? integer_sum_value(a.int_sum)
                                 : finite_metric(a.sum.result(), rule.variable, rule.tab, func));
          break;
        case AggFunc::Mean:
          c_metric.push_back(a.count ? finite_metric(means[g], rule.variable, rule.tab, func)
                                     : Value());
          break;
      }
    }
  };
  // One mask per subset of the m fixed keys, e.g. m = 2 gives 4 masks: none, the first, the
  // second, and both.
  const uint32_t masks = 1u << m;
  // Subgroup breakdowns come first, each over the kept rows whose subgroup cell is present.
  // Subgroups absent from the table or with no such rows add nothing.
  for (const auto& [sg, def] : rule.subgroup_spec) {
    if (!df.has(sg)) continue;
    std::vector<size_t> rows;
    for (size_t r : kept)
      if (!df.col(sg)[r].is_missing()) rows.push_back(r);
    if (rows.empty()) continue;
    for (uint32_t mask = 0; mask < masks; ++mask) run(rows, &sg, mask, false);
  }
  // Only the ungrouped overall pass forces a row, so every task yields at least one row.
  for (uint32_t mask = 0; mask < masks; ++mask) run(kept, nullptr, mask, mask == 0);

  Table out;
  out.set("dataset", Column(std::move(c_ds)));
  for (size_t d = 0; d < all_fixed_dims.size(); ++d)
    out.set(all_fixed_dims[d], Column(std::move(c_dims[d])));
  out.set("subgroup_variable", Column(std::move(c_sv)));
  out.set("subgroup_value", Column(std::move(c_sval)));
  out.set(rule.variable, metric_column(std::move(c_metric)));
  return out;
}

}  // namespace vorn
