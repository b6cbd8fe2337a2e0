// A review workbook that cannot be written must not cost the institution its submission file:
// the aggregation file is still written, then the run ends with the writer's message.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.hpp"

namespace vorn {
namespace {

using testing::ProgramResult;
using testing::TempDir;

std::string make_sample_binary() {
  return std::string(VORN_BINARY_DIR) + "/make_sample";
}

TEST(OutputFailures, UnwritableReviewWorkbookStillWritesTheAggregationFile) {
  TempDir dir;
  for (const char* cohorts : {"", "UGComp"}) {
    SCOPED_TRACE(std::string("cohorts: ") + cohorts);
    std::filesystem::remove_all(dir / "out");
    ProgramResult made = testing::run_program(
        make_sample_binary(),
        {"--year", "2022-23", "--out", dir / "in.xlsx", "--students", "200", "--cohorts", cohorts},
        dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    // A folder in the way of the review workbook's file name.
    std::filesystem::create_directories(dir / "out/VORN_7_2022-23_ir_report.xlsx");

    ProgramResult r =
        testing::run_program(testing::run_vorn_binary(),
                             {"--non-interactive", "--input", "in.xlsx", "--output-folder", "out",
                              "--unitid", "7", "--year", "2022-23"},
                             dir.path());
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> log = testing::split_lines(r.err);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "ERROR:vorn_scripts.main:Failed to write Excel workbook to "
              "'out/VORN_7_2022-23_ir_report.xlsx'. Verify the directory exists and the file is "
              "not currently open.");
    // The cause follows on its own line.
    EXPECT_EQ(log.back(),
              "ERROR:vorn_scripts.main:Cannot write out/VORN_7_2022-23_ir_report.xlsx: Is a "
              "directory");
    std::string csv = testing::read_file(dir / "out/VORN_7_2022-23_data_aggregation.csv");
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFUNITID,academic_year,"));
    for (const auto& line : log) EXPECT_EQ(line.find("Pipeline completed"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
