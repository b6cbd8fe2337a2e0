#include "aggregator/aggregation_step.hpp"

#include <algorithm>
#include <exception>

#include "aggregator/agg_rule.hpp"
#include "aggregator/aggregation_engine.hpp"
#include "aggregator/quantile_engine.hpp"
#include "constants/aggregation_map.hpp"
#include "constants/quantile_map.hpp"
#include "core/log.hpp"
#include "core/parallel.hpp"

namespace vorn {
namespace {

// The datasets in the order the count engine gives its tables: by each dataset's first task
// whose variable the dataset has.
std::vector<std::string> _count_order(const TableMap& df_lookups,
                                      const AggregationMap& aggregation_map) {
  std::vector<std::string> order;
  for (const AggRule& r : parse_aggregation_map(aggregation_map)) {
    auto it = df_lookups.find(r.dataset_name);
    if (it == df_lookups.end() || !it->second.has(r.variable)) continue;
    if (std::find(order.begin(), order.end(), r.dataset_name) == order.end())
      order.push_back(r.dataset_name);
  }
  return order;
}

// What the engines made of one dataset, and what they threw.
struct DatasetResults {
  TableMap counts, cuts;
  ElidedMap elided;
  std::exception_ptr count_error, cut_error;
};

}  // namespace

AggregationResults run_aggregation_step(TableMap& df_lookups, const BlankStatus& blank_status,
                                        size_t threads, const EarlyDrop* early) {
  log_info("Running aggregation (may take several minutes)...");
  const AggregationMap counts = aggregation_map(blank_status);
  const QuantileMap cuts = quantile_map(blank_status);

  // The engines treat each dataset on its own: every dataset is aggregated, then cut, on its own
  // thread, in a map of its own, and handed back (with its task variables read as numbers).
  const std::vector<std::string> names = df_lookups.keys();
  std::vector<DatasetResults> results(names.size());
  run_parallel_or_throw(names.size(), threads, [&](size_t i) {
    DatasetResults& r = results[i];
    TableMap one;
    one.insert_or_assign(names[i], std::move(df_lookups.at(names[i])));
    try {
      r.counts =
          early ? run_aggregation(one, counts, *early, r.elided) : run_aggregation(one, counts);
    } catch (...) {
      r.count_error = std::current_exception();
    }
    if (!r.count_error) {
      try {
        r.cuts = run_quantiles(one, cuts);
      } catch (...) {
        r.cut_error = std::current_exception();
      }
    }
    df_lookups.at(names[i]) = std::move(one.at(names[i]));
  });

  // Taken in the engines' own orders, so that the tables and the first failure are those of one
  // pass of the count engine over all datasets followed by one of the quantile engine.
  auto result_of = [&](const std::string& name) -> DatasetResults& {
    return results[static_cast<size_t>(std::find(names.begin(), names.end(), name) -
                                       names.begin())];
  };
  AggregationResults out;
  for (const std::string& name : _count_order(df_lookups, counts)) {
    DatasetResults& r = result_of(name);
    if (r.count_error) std::rethrow_exception(r.count_error);
    for (auto& [ds, table] : r.counts) out.agg_file.insert_or_assign(ds, std::move(table));
    for (auto& [ds, rows] : r.elided) out.elided.insert_or_assign(ds, std::move(rows));
  }
  for (const auto& [name, sections] : cuts) {
    if (!df_lookups.contains(name)) continue;
    DatasetResults& r = result_of(name);
    if (r.cut_error) std::rethrow_exception(r.cut_error);
    for (auto& [ds, table] : r.cuts) out.quants.insert_or_assign(ds, std::move(table));
  }
  return out;
}

}  // namespace vorn
