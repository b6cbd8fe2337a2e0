#include <gtest/gtest.h>

#include "aggregator/aggregation_step.hpp"
#include "synthetic_lookups.hpp"

namespace vorn {
namespace {

TEST(AggregationStep, LogsAndRunsBothEngines) {
  TableMap lookups = testing::synthetic_lookups(50, 3);
  lookups.erase("GRAdm");
  lookups.erase("enr_GRAdm");
  // Text cells of a count task variable reach the quantile engine read as numbers.
  std::vector<Value> applied(50, Value("1"));
  applied[1] = Value("x");
  lookups.at("UGAdm").set("applied", Column(applied));
  std::vector<Value> sat(50, Value(650));
  lookups.at("UGAdm").set("sat_math", Column::infer(sat));
  ::testing::internal::CaptureStderr();
  AggregationResults r = run_aggregation_step(lookups, {});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "INFO:vorn_scripts.main:Running aggregation (may take several minutes)...\n");
  EXPECT_EQ(r.agg_file.keys(),
            (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp", "GRComp"}));
  EXPECT_EQ(r.quants.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm"}));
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

}  // namespace
}  // namespace vorn
