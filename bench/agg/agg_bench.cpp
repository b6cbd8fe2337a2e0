// Timings of the count and quantile engines on synthetic analysis datasets of several sizes
// (students per dataset; six datasets per run).
#include <benchmark/benchmark.h>

#include "aggregator/aggregation_engine.hpp"
#include "aggregator/quantile_engine.hpp"
#include "synthetic_lookups.hpp"

namespace {

void BM_CountEngine(benchmark::State& state) {
  const vorn::TableMap base = vorn::testing::synthetic_lookups(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    vorn::TableMap lookups = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(vorn::run_aggregation(lookups, vorn::aggregation_map()));
  }
}

void BM_QuantileEngine(benchmark::State& state) {
  const vorn::TableMap lookups =
      vorn::testing::synthetic_lookups(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vorn::run_quantiles(lookups, vorn::quantile_map()));
}

BENCHMARK(BM_CountEngine)->Arg(200)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantileEngine)->Arg(200)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
