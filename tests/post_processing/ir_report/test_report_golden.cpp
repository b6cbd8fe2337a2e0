// The review workbooks of the reference cases, rebuilt from their aggregation files (the final
// table as written) and compared cell by cell with the expected workbooks. The aggregation file
// holds the output columns only: the other columns that the frequency tabs read are added with
// stand-in counts (except for the tables the reference run reported as missing), so on those
// sheets the numbers and blanks are not compared, while every text, merge, height and width is.
// The summary tabs and the metadata tab are compared whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../support/reference_cases.hpp"
#include "../../support/xlsx_inspect.hpp"
#include "constants/review_report/analysis.hpp"
#include "constants/review_report/review_report.hpp"
#include "post_processing/ir_report/build_report.hpp"
#include "post_processing/ir_report/write_report.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The final table as the aggregation file shows it; columns the run did not produce (-9 in
// every row) are left out, as they were absent from the final table.
Table final_table(const std::string& csv_gz) {
  auto rows = parse_csv(testing::gunzip_file(csv_gz));
  Table t;
  if (rows.size() < 2) return t;
  const auto& names = rows[0];
  for (size_t c = 0; c < names.size(); ++c) {
    std::vector<Value> cells;
    bool all_absent = rows.size() > 2;
    for (size_t r = 2; r < rows.size(); ++r) {
      const std::string& s = rows[r][c];
      all_absent = all_absent && s == "-9";
      if (c < 10)
        cells.emplace_back(s);
      else
        cells.push_back(s.empty() ? Value() : parse_number(s));
    }
    if (c >= 10 && all_absent) continue;
    t.set(names[c], Column(std::move(cells)));
  }
  return t;
}

// The availability report behind the reference metadata sheet: its cells as texts, empty cells
// missing.
AvailabilityReport availability_report(const testing::SheetFacts& meta) {
  auto value = [&](int r, int c) {
    auto it = meta.cells.find({r, c});
    return it == meta.cells.end() ? std::string() : it->second.value;
  };
  auto cell = [&](int r, int c) { return value(r, c).empty() ? Value() : Value(value(r, c)); };
  int header = 0;
  for (int r = 1; r < 200 && !header; ++r)
    if (value(r, 2) == "VORN Data Availability") header = r + 1;
  int end = header + 1;
  while (!value(end, 2).empty()) ++end;
  AvailabilityReport report{"x", Value(value(end + 4, 3)), Table()};
  std::vector<Value> cohorts;
  for (int r = header + 1; r < end; ++r) cohorts.push_back(cell(r, 2));
  report.records.set(COHORT_HEADER, Column(std::move(cohorts)));
  for (int c = 3; !value(header, c).empty(); ++c) {
    std::vector<Value> cells;
    for (int r = header + 1; r < end; ++r) cells.push_back(cell(r, c));
    report.records.set(value(header, c), Column(std::move(cells)));
  }
  return report;
}

std::vector<std::string> report_lines(const std::string& stdout_path) {
  std::ifstream in(stdout_path);
  std::string line;
  std::vector<std::string> out;
  while (std::getline(in, line))
    if (line.rfind("One or more source columns", 0) == 0 || line.rfind("Failed to build", 0) == 0)
      out.push_back(line);
  return out;
}

// Adds stand-in columns for the non-output columns that the tables of the reference run read.
void add_stand_ins(Table& t, const std::vector<std::string>& missing_lines) {
  for (const auto& [tab, tab_spec] : review_report()) {
    for (const auto& [key, entry] : tab_spec) {
      const auto* spec = std::get_if<TableSpec>(&entry);
      if (!spec || spec->type == ReportTableType::HardCode) continue;
      std::string line = "One or more source columns for " + spec->description +
                         " was missing; this table will not be created.";
      if (std::find(missing_lines.begin(), missing_lines.end(), line) != missing_lines.end())
        continue;
      for (const auto& [source, header] : spec->tab_cols)
        if (!t.has(source))
          t.set(source, Column(std::vector<Value>(t.num_rows(), Value(1)), Dtype::Int));
    }
  }
}

bool is_value_cell(const testing::WorkbookFacts& wb, const std::string& sheet, int r, int c) {
  for (const auto& s : wb.sheets) {
    if (s.name != sheet) continue;
    auto it = s.cells.find({r, c});
    return it == s.cells.end() || it->second.value.empty() || it->second.value[0] == '#';
  }
  return false;
}

struct GoldenCase {
  const char* name;
  std::vector<std::string> available;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ReportGolden, WorkbookMatchesTheReference) {
  const GoldenCase& gc = GetParam();
  fs::path dir = testing::reference_case(gc.name);
  fs::path expected_dir = dir / "expected";
  std::string xlsx, csv;
  for (const auto& e : fs::directory_iterator(expected_dir)) {
    std::string n = e.path().filename().string();
    if (n.ends_with("_ir_report.xlsx")) xlsx = e.path().string();
    if (n.ends_with("_data_aggregation.csv.gz")) csv = e.path().string();
  }
  ASSERT_FALSE(xlsx.empty());
  auto want = testing::inspect_xlsx(xlsx);

  Table first_look = final_table(csv);
  std::vector<std::string> missing_lines = report_lines((dir / "stdout.txt").string());
  add_stand_ins(first_look, missing_lines);
  ReportSpec spec = analysis("input.xlsx", availability_report(want.sheets.at(0)));
  for (const auto& [tab, tab_spec] : review_report()) spec.insert_or_assign(tab, tab_spec);
  std::vector<std::string> available = {"meta"};
  available.insert(available.end(), gc.available.begin(), gc.available.end());
  std::ostringstream console;
  Report report = build_report(first_look, spec, available, console);
  std::string expected_console;
  for (const auto& l : missing_lines) expected_console += l + "\n";
  EXPECT_EQ(console.str(), expected_console);

  fs::path out = fs::temp_directory_path() /
                 ("vorn_golden_" + std::to_string(::getpid()) + "_" + gc.name + ".xlsx");
  write_report_workbook(report, out.string());
  auto got = testing::inspect_xlsx(out.string());
  fs::remove(out);
  auto diffs = testing::compare_workbooks(got, want, [&](const std::string& sheet, int r, int c) {
    if (sheet == "meta") return r == 15 && c == 3;  // the analysis date
    return sheet.ends_with("Freqs") && is_value_cell(got, sheet, r, c) &&
           is_value_cell(want, sheet, r, c);
  });
  size_t shown = 0;
  for (const auto& d : diffs)
    if (shown++ < 40) ADD_FAILURE() << d;
  EXPECT_EQ(diffs.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportGolden,
    ::testing::Values(GoldenCase{"2019-20_all_cohorts", {"UGAdm", "UGComp", "GRAdm", "GRComp"}},
                      GoldenCase{"2023-24_blank_sex_two_cohorts", {"UGComp", "GRAdm"}},
                      GoldenCase{"2025-26_admissions", {"UGAdm", "GRAdm"}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

}  // namespace
}  // namespace vorn
