/*
 * Tests analysis(), which turns an AvailabilityReport and an input file name into a report spec
 * with a single "meta" tab. That tab holds a title, a description, a version table, a timestamp
 * and file table, an availability table built from the report records, and a hard-coded notes
 * table. The helpers build reports column by column and compare cells by both value and kind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "constants/review_report/analysis.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;

// Reads the ReportTable from a tab entry that must hold a TableSpec; std::get throws on any other
// alternative.
const ReportTable& table_of(const TabSpec& tab, const std::string& key) {
  return std::get<TableSpec>(tab.at(key)).table;
}

// An availability report for 2019-20 with the given columns (header text, cells) in sheet order.
AvailabilityReport report_of(std::vector<std::pair<std::string, Cells>> columns, Value notes) {
  // Columns are set in the vector's order, which therefore stands for sheet order.
  AvailabilityReport report{"2019-20", std::move(notes), Table()};
  for (auto& [name, cells] : columns) report.records.set(name, Column(std::move(cells)));
  return report;
}

// Equal values of the same kind; missing matches missing.
bool same_cells(const Cells& a, const Cells& b) {
  // Kinds are compared too, so a number and a text of the same look, or 1 and 1.5-style reals
  // versus integers, do not count as equal.
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (!a[k].same_key(b[k]) || a[k].kind() != b[k].kind()) return false;
  return true;
}

TEST(Analysis, MetadataTabFromTheAvailabilityReport) {
  const AvailabilityReport report = report_of({{"Cohort", {"UG (a)", "GR (b)"}},
                                               {"Able to provide?", {"Yes", "No"}},
                                               {"If No, please explain:", {Value(), "Later"}}},
                                              "No notes provided.");
  // 14:05 local time on a machine at UTC+2 shows as 12:05 UTC.
  const char* old_tz = std::getenv("TZ");
  // TZ is saved so that it can be restored after the call. In POSIX notation, Etc/GMT-2 means two
  // hours ahead of UTC.
  std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "Etc/GMT-2", 1);
  ::tzset();
  // The fixed epoch seconds make the formatted time predictable.
  ReportSpec spec = analysis("book.xlsx", report, 1797422700);
  // TZ is restored, or unset if it was absent, and tzset is called again so later tests see the
  // original zone.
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
  // The version column's header is two spaces.
  EXPECT_EQ(version.col_labels[0][0], Value("  "));
  EXPECT_EQ(version.at(0, 0), Value("1.0.10"));
  const ReportTable& meta = table_of(tab, "meta");
  // The time shows in UTC despite the UTC+2 zone, so formatting does not follow the local zone.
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

TEST(Analysis, RecordsWithoutACohortColumnEndTheRun) {
  // A records table without a Cohort column raises std::runtime_error rather than producing a tab.
  EXPECT_THROW(analysis("f", report_of({{"x", {1}}}, 1), 0), std::runtime_error);
}

// The availability table takes the report's records as they stand: one row per record labelled
// by its Cohort cell, the other columns in sheet order, cell kinds kept, missing where empty.
TEST(Analysis, AvailabilityTableFollowsTheRecords) {
  // A default Value is the missing cell.
  const Value none;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Cells>> columns;
    Value notes;
    Cells row_labels;
    std::vector<std::string> col_labels;
    std::vector<Cells> cells;
  };
  // The cases cover mixed cell kinds, including UTF-8 and quote and backslash text, a Cohort
  // column in the middle, the explanation column first, and zero records. The Cohort column always
  // becomes the row labels and is dropped from the columns.
  const std::vector<Case> cases = {
      {"kinds of cells",
       {{"Cohort", {"UG (UGAdm_1920)", Value(7), none, "GR \xe2\x80\x93 (GRAdm_1920)"}},
        {"Able to provide?", {"Yes", Value(1.5), none, Value::boolean(true)}},
        {"If No, please explain:", {none, Value(-3), none, "caf\xc3\xa9 \"q\" / \\"}}},
       Value(42),
       {"UG (UGAdm_1920)", Value(7), none, "GR \xe2\x80\x93 (GRAdm_1920)"},
       {"Able to provide?", "If No, please explain:"},
       {{"Yes", Value(1.5), none, Value::boolean(true)},
        {none, Value(-3), none, "caf\xc3\xa9 \"q\" / \\"}}},
      {"Cohort in the middle",
       {{"Able to provide?", {"No"}},
        {"Cohort", {"UG (a)"}},
        {"If No, please explain:", {"Later"}}},
       Value("Pulled from SIS"),
       {"UG (a)"},
       {"Able to provide?", "If No, please explain:"},
       {{"No"}, {"Later"}}},
      {"explanation first",
       {{"If No, please explain:", {none}}, {"Able to provide?", {"Yes"}}, {"Cohort", {"GR (b)"}}},
       Value(2.25),
       {"GR (b)"},
       {"If No, please explain:", "Able to provide?"},
       {{none}, {"Yes"}}},
      {"no records",
       {{"Cohort", {}}, {"Able to provide?", {}}, {"If No, please explain:", {}}},
       Value("No notes provided."),
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    // The time argument is 0 here because only availability and notes are checked.
    const ReportSpec spec = analysis("book.xlsx", report_of(c.columns, c.notes), 0);
    const TabSpec& tab = spec.at("meta");
    const ReportTable& avail = table_of(tab, "availability");
    EXPECT_TRUE(same_cells(avail.row_labels, c.row_labels)) << c.name;
    std::vector<std::string> headers;
    for (const auto& labels : avail.col_labels) {
      // Each availability column carries exactly one header label.
      ASSERT_EQ(labels.size(), 1u) << c.name;
      headers.push_back(labels[0].as_text());
    }
    EXPECT_EQ(headers, c.col_labels) << c.name;
    ASSERT_EQ(avail.cells.size(), c.cells.size()) << c.name;
    for (size_t k = 0; k < c.cells.size(); ++k)
      EXPECT_TRUE(same_cells(avail.cells[k], c.cells[k])) << c.name;
    // The notes cell keeps the kind it was given, such as the integer 42 or the real 2.25.
    EXPECT_TRUE(same_cells(table_of(tab, "notes").cells.at(0), {c.notes})) << c.name;
  }
}

}  // namespace
}  // namespace vorn
