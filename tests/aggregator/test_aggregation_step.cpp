/*
 * Runs the aggregation step end to end on synthetic lookups. The step writes one INFO line to
 * stderr and returns two dataset-keyed maps: agg_file from the aggregation engine and quants from
 * the quantile engine. It also coerces the passed-in datasets in place. The second test checks
 * that the thread count changes none of this.
 */
#include <gtest/gtest.h>

#include "aggregator/aggregation_step.hpp"
#include "synthetic_lookups.hpp"

namespace vorn {
namespace {

TEST(AggregationStep, LogsAndRunsBothEngines) {
  // Dropping both graduate admission datasets leaves four keys in agg_file but only the two
  // undergraduate admission keys in quants.
  TableMap lookups = testing::synthetic_lookups(50, 3);
  lookups.erase("GRAdm");
  lookups.erase("enr_GRAdm");
  // Text cells of a count task variable reach the quantile engine read as numbers.
  std::vector<Value> applied(50, Value("1"));
  // A non-numeric text cell among "1" texts; after the step it reads as missing (checked below),
  // while "1" becomes the integer 1.
  applied[1] = Value("x");
  lookups.at("UGAdm").set("applied", Column(applied));
  // Every sat_math score is 650, so every quintile cut point is 650 and bin 3's applied_low must
  // be 650.0.
  std::vector<Value> sat(50, Value(650));
  lookups.at("UGAdm").set("sat_math", Column::infer(sat));
  ::testing::internal::CaptureStderr();
  AggregationResults r = run_aggregation_step(lookups, {});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "INFO:vorn_scripts.main:Running aggregation (may take several minutes)...\n");
  EXPECT_EQ(r.agg_file.keys(),
            (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp", "GRComp"}));
  EXPECT_EQ(r.quants.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm"}));
  // lookups is checked after the call because the step rewrites the caller's datasets rather than
  // a copy.
  EXPECT_EQ(lookups.at("UGAdm").col("applied")[0], Value(1));
  EXPECT_TRUE(lookups.at("UGAdm").col("applied")[1].is_missing());
  const Table& q = r.quants.at("UGAdm");
  bool found = false;
  for (size_t i = 0; i < q.num_rows(); ++i)
    if (q.col("subgroup_variable")[i] == Value("sat_math_5") &&
        q.col("race_eth")[i] == Value("Overall") && q.col("sex")[i] == Value("Overall") &&
        q.col("subgroup_value")[i] == Value(3)) {
      found = true;
      EXPECT_EQ(q.col("applied_low")[i], Value(650.0));
    }
  EXPECT_TRUE(found);
}

// Every dataset aggregated on its own thread gives the tables of the one-thread run, in the
// same order, and hands back the same coerced datasets.
TEST(AggregationStep, ThreadsGiveTheOneThreadResults) {
  // Each run builds fresh lookups, so no state carries between runs; it returns the results
  // together with the coerced datasets.
  auto run = [](size_t threads) {
    TableMap lookups = testing::synthetic_lookups(120, 5);
    std::vector<Value> applied(120, Value("1"));
    applied[3] = Value("x");
    lookups.at("UGAdm").set("applied", Column(applied));
    ::testing::internal::CaptureStderr();
    AggregationResults r = run_aggregation_step(lookups, {}, threads);
    ::testing::internal::GetCapturedStderr();
    return std::make_pair(std::move(r), std::move(lookups));
  };
  auto [one, one_lookups] = run(1);
  for (size_t threads : {2u, 6u}) {
    auto [many, many_lookups] = run(threads);
    // All three map pairs are compared the same way: key order, column names, row count, then each
    // column's dtype and each cell.
    for (auto [a, b] :
         {std::make_pair(&one.agg_file, &many.agg_file), std::make_pair(&one.quants, &many.quants),
          std::make_pair(&one_lookups, &many_lookups)}) {
      ASSERT_EQ(a->keys(), b->keys()) << threads;
      for (const auto& [name, table] : *a) {
        const Table& other = b->at(name);
        ASSERT_EQ(table.names(), other.names()) << name;
        ASSERT_EQ(table.num_rows(), other.num_rows()) << name;
        for (size_t c = 0; c < table.num_cols(); ++c) {
          EXPECT_EQ(table.col(c).dtype(), other.col(c).dtype()) << name << " " << table.name(c);
          for (size_t i = 0; i < table.num_rows(); ++i)
            ASSERT_TRUE(table.col(c)[i].same_key(other.col(c)[i]))
                << name << " " << table.name(c) << " row " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorn
