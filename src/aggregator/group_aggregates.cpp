// The aggregates of one task computed group by group, as the reference for the engine's fast path
// and its fallback for values whose exact sums need the general algorithm.
#include <absl/container/flat_hash_map.h>

#include "aggregator/aggregate_values.hpp"
#include "aggregator/aggregation_engine.hpp"
#include "aggregator/exact_sum.hpp"

namespace vorn {

using namespace aggregation;
namespace {

struct GroupKey {
  std::array<Value, MAX_FIXED_DIMS + 1> v;
  bool operator==(const GroupKey& o) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (!v[i].same_key(o.v[i])) return false;
    return true;
  }
};
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    size_t h = 0;
    for (const Value& x : k.v) h = h * 1000003u ^ x.hash();
    return h;
  }
};
struct GroupAcc {
  int64_t count = 0;
  ExactSum sum;
};

}  // namespace

Table _aggregate_for_rule(const Table& df, const AggRule& rule,
                          const std::vector<std::string>& all_fixed_dims) {
  const AggFunc func = agg_func(rule.func);
  const Column& var = df.col(rule.variable);
  const bool integer_sums = int_sums(var);
  std::vector<size_t> kept;
  for (size_t r = 0; r < df.num_rows(); ++r) {
    double x = var[r].number();
    if (rule.include_zero ? x >= 0 : x > 0) kept.push_back(r);
  }
  std::vector<std::string> fixed;
  for (const auto& kv : rule.fixed_spec) fixed.push_back(kv.first);
  const size_t m = fixed.size();
  auto dim_value = [&](const std::string& d, size_t r) {
    return df.has(d) ? normalize_bin_value(df.col(d)[r]) : Value();
  };

  std::vector<Value> c_ds, c_sv, c_sval, c_metric;
  std::vector<std::vector<Value>> c_dims(all_fixed_dims.size());
  auto run = [&](const std::vector<size_t>& rows, const std::string* sg, uint32_t mask,
                 bool always) {
    absl::flat_hash_map<GroupKey, size_t, GroupKeyHash> index;
    std::vector<std::pair<GroupKey, GroupAcc>> groups;
    for (size_t r : rows) {
      GroupKey k;
      bool skip = false;
      for (size_t q = 0; q < m; ++q)
        if (mask & (1u << q)) {
          k.v[q] = dim_value(fixed[q], r);
          if (k.v[q].is_missing()) skip = true;
        }
      if (skip) continue;
      if (sg) k.v[MAX_FIXED_DIMS] = extract_subgroup_bin(df.col(*sg)[r]);
      auto [it, fresh] = index.emplace(k, groups.size());
      if (fresh) groups.emplace_back(k, GroupAcc{});
      GroupAcc& a = groups[it->second].second;
      ++a.count;
      a.sum.add(var[r].number());
    }
    if (groups.empty() && always) groups.emplace_back(GroupKey{}, GroupAcc{});
    for (auto& [k, a] : groups) {
      c_ds.emplace_back(rule.tab);
      for (size_t d = 0; d < all_fixed_dims.size(); ++d) {
        Value v(OVERALL_CODE);
        for (size_t q = 0; q < m; ++q)
          if ((mask & (1u << q)) && fixed[q] == all_fixed_dims[d]) v = k.v[q];
        c_dims[d].push_back(v);
      }
      c_sv.push_back(sg ? Value(*sg) : Value(OVERALL_CODE));
      c_sval.push_back(sg ? k.v[MAX_FIXED_DIMS] : Value(OVERALL_CODE));
      double s = a.sum.result();
      switch (func) {
        case AggFunc::Count:
          c_metric.push_back(Value::integer(a.count));
          break;
        case AggFunc::Sum:
          c_metric.push_back(integer_sums ? Value::integer(static_cast<int64_t>(s))
                                          : Value::real(s));
          break;
        case AggFunc::Mean:
          c_metric.push_back(a.count ? Value::real(s / static_cast<double>(a.count)) : Value());
          break;
      }
    }
  };
  const uint32_t masks = 1u << m;
  for (const auto& [sg, def] : rule.subgroup_spec) {
    if (!df.has(sg)) continue;
    std::vector<size_t> rows;
    for (size_t r : kept)
      if (!df.col(sg)[r].is_missing()) rows.push_back(r);
    if (rows.empty()) continue;
    for (uint32_t mask = 0; mask < masks; ++mask) run(rows, &sg, mask, false);
  }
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
