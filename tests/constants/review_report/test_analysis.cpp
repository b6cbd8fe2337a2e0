#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "constants/review_report/analysis.hpp"

namespace vorn {
namespace {

const ReportTable& table_of(const TabSpec& tab, const std::string& key) {
  return std::get<TableSpec>(tab.at(key)).table;
}

TEST(Analysis, MetadataTabFromTheAvailabilityReport) {
  const std::string report =
      "{\"meta\": \"m\", \"notes\": \"No notes provided.\", \"data\": [{\"Cohort\": \"UG (a)\", "
      "\"Able to provide?\": \"Yes\", \"If No, please explain:\": NaN}, {\"Cohort\": \"GR (b)\", "
      "\"Able to provide?\": \"No\", \"If No, please explain:\": \"Later\"}], \"message\": \"x\"}";
  // 14:05 local time on a machine at UTC+2 shows as 12:05 UTC.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "Etc/GMT-2", 1);
  ::tzset();
  ReportSpec spec = analysis("book.xlsx", report, 1797422700);
  if (old_tz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  ASSERT_EQ(spec.keys(), std::vector<std::string>{"meta"});
  const TabSpec& tab = spec.at("meta");
  EXPECT_EQ(tab.keys(), (std::vector<std::string>{"tab_title", "tab_description", "version", "meta",
                                                  "availability", "notes"}));
  EXPECT_EQ(std::get<std::string>(tab.at("tab_title")), "Analysis Metadata");
  const ReportTable& version = table_of(tab, "version");
  EXPECT_EQ(version.row_labels, std::vector<Value>{Value("Version")});
  EXPECT_EQ(version.col_labels[0][0], Value("  "));
  EXPECT_EQ(version.at(0, 0), Value("1.0.10"));
  const ReportTable& meta = table_of(tab, "meta");
  EXPECT_EQ(meta.at(0, 0), Value("12/16/2026 12:05 UTC"));
  EXPECT_EQ(meta.row_labels[1], Value("Input File Name"));
  EXPECT_EQ(meta.at(1, 0), Value("book.xlsx"));
  const ReportTable& avail = table_of(tab, "availability");
  EXPECT_EQ(avail.row_labels, (std::vector<Value>{Value("UG (a)"), Value("GR (b)")}));
  EXPECT_EQ(avail.col_labels[0][0], Value("Able to provide?"));
  EXPECT_EQ(avail.col_labels[1][0], Value("If No, please explain:"));
  EXPECT_TRUE(avail.at(0, 1).is_missing());
  EXPECT_EQ(avail.at(1, 1), Value("Later"));
  EXPECT_EQ(table_of(tab, "notes").at(0, 0), Value("No notes provided."));
  EXPECT_EQ(std::get<TableSpec>(tab.at("notes")).type, ReportTableType::HardCode);
}

TEST(Analysis, AReportWithoutItsPartsEndsTheRun) {
  EXPECT_THROW(analysis("f", "{\"notes\": \"n\"}", 0), std::runtime_error);
  EXPECT_THROW(analysis("f", "{\"data\": []}", 0), std::runtime_error);
  EXPECT_THROW(analysis("f", "{\"notes\": 1, \"data\": [{\"x\": 1}]}", 0), std::runtime_error);
  EXPECT_THROW(analysis("f", "not json", 0), std::runtime_error);
}

}  // namespace
}  // namespace vorn
