// The findings workbook against generated templates: every listed cell holds the listed value,
// and the located cells are exactly the cells that break a check. What breaks a check is found
// independently of the checks: a faulty workbook is compared cell by cell with the fault-free
// workbook of the same seed and layout (blank rows, shuffled columns), whose cells all pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../driver/run_program.hpp"
#include "../support/xlsx_inspect.hpp"
#include "constants/logic.hpp"
#include "constants/values.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "make_sample/workbook.hpp"
#include "post_processing/findings_workbook.hpp"
#include "pre_processing/load_transform.hpp"
#include "validators/logic_validator.hpp"

namespace vorn {
namespace {

using testing::TempDir;

const char* const YEAR = "2019-20";

// (sheet, column name as read, table row; -1 for the header cell)
using CellKey = std::tuple<std::string, std::string, long>;
using CellSet = std::set<CellKey>;

struct Case {
  const char* name;
  std::vector<std::string> faults;
  size_t blank_rows;
  bool shuffle;
};

std::string make(const TempDir& dir, const std::string& name, const Case& c, bool with_faults) {
  sample::Options o;
  o.year = YEAR;
  o.out = dir / name;
  o.seed = 7;
  o.students = 300;
  o.cohorts = std::vector<std::string>{"UGAdm", "GRAdm", "UGComp"};
  o.blank_row_every = c.blank_rows;
  o.shuffle_columns = c.shuffle;
  if (with_faults)
    for (const std::string& f : c.faults) o.faults.push_back(sample::parse_fault(f));
  sample::write_sample(o);
  return o.out;
}

// The same cell content: equal values, or the same number stored once as text.
bool same_cell(const Value& a, const Value& b) {
  if (a.is_missing() || b.is_missing()) return a.is_missing() && b.is_missing();
  if (a == b) return true;
  Value x = a.to_number(), y = b.to_number();
  return !x.is_missing() && !y.is_missing() && x == y;
}

std::string display(const Value& v) {
  if (v.is_missing()) return "";
  if (v.is_real() && v.as_real() == double(int64_t(v.as_real())))
    return std::to_string(int64_t(v.as_real()));
  return v.is_text() ? v.as_text() : v.to_text();
}

// A sheet read as the loader reads it, by column name.
struct ReadSheet {
  Table table;
  std::vector<bool> blank_row;
};

ReadSheet read_sheet(Workbook& wb, const std::string& sheet) {
  ReadSheet s;
  s.table = wb.read_table(sheet, BlockSpec{4, 0, -1, -1});
  s.blank_row.assign(s.table.num_rows(), true);
  for (size_t j = 0; j < s.table.num_cols(); ++j)
    for (size_t i = 0; i < s.table.num_rows(); ++i)
      if (!s.table.col(j)[i].is_missing()) s.blank_row[i] = false;
  return s;
}

// What the checks must find, from the faulty and the fault-free workbook.
struct Expected {
  // by kind: "invalid", "note", "id", "unexpected", "empty" (a block of empty rows, at its first)
  std::map<std::string, CellSet> cells;
  CellSet rules;  // (sheet, dependent column, row) of changed rule cells
};

Expected expected_findings(Workbook& faulty, Workbook& clean, bool rules_case) {
  Expected out;
  Codebook book = codebook(YEAR);
  for (const char* ds : {"UGAdm", "GRAdm", "UGComp"}) {
    const std::string sheet = std::string("Template_") + ds + "_1920";
    if (!faulty.has_sheet(sheet)) continue;
    ReadSheet f = read_sheet(faulty, sheet), c = read_sheet(clean, sheet);
    if (f.table.num_rows() == 0) continue;
    EXPECT_EQ(f.table.num_rows(), c.table.num_rows()) << sheet;
    if (f.table.num_rows() != c.table.num_rows()) continue;
    const auto& rules = book.at(ds);
    if (!rules_case)
      for (size_t i = 0; i < f.blank_row.size(); ++i)
        if (f.blank_row[i] && (i == 0 || !f.blank_row[i - 1]))
          out.cells["empty"].insert({sheet, "All columns", long(i)});
    for (const std::string& name : f.table.names()) {
      const Column& fc = f.table.col(name);
      std::vector<long> changed, blank;
      if (c.table.has(name))
        for (size_t i = 0; i < fc.size(); ++i)
          if (!same_cell(fc[i], c.table.col(name)[i])) changed.push_back(long(i));
      for (size_t i = 0; i < fc.size(); ++i)
        if (fc[i].is_missing() && !f.blank_row[i]) blank.push_back(long(i));
      if (rules_case) {
        for (long i : changed) out.rules.insert({sheet, name, i});
        continue;
      }
      if (name == "stu_id") {
        std::vector<long> non_numeric;
        for (long i : changed)
          if (!fc[size_t(i)].is_missing() && fc[size_t(i)].to_number().is_missing())
            non_numeric.push_back(i);
        if (!non_numeric.empty()) {
          for (long i : non_numeric) out.cells["id"].insert({sheet, name, i});
          continue;
        }
        // Blank IDs repeat each other, those of empty rows aside.
        std::map<std::string, int> seen;
        for (size_t i = 0; i < fc.size(); ++i)
          if (!f.blank_row[i]) ++seen[display(fc[i].to_number())];
        for (size_t i = 0; i < fc.size(); ++i)
          if (!f.blank_row[i] && seen[display(fc[i].to_number())] > 1)
            out.cells["id"].insert({sheet, name, long(i)});
        continue;
      }
      if (!rules.contains(name)) {
        out.cells["unexpected"].insert({sheet, name, -1});
        continue;
      }
      std::set<long> bad;
      for (long i : changed)
        if (!f.blank_row[size_t(i)]) bad.insert(i);
      if (name == "sex") {
        std::set<long> filled_bad;
        for (long i : bad)
          if (!fc[size_t(i)].is_missing()) filled_bad.insert(i);
        if (filled_bad.empty())
          for (long i : blank) out.cells["note"].insert({sheet, name, i});
        else
          for (long i : filled_bad) out.cells["invalid"].insert({sheet, name, i});
        continue;
      }
      for (long i : bad) out.cells["invalid"].insert({sheet, name, i});
    }
  }
  return out;
}

std::string kind_of(const std::string& finding) {
  if (finding == "Not a code of this year" || finding == "Not in the allowed range" ||
      finding == "Blank, a value is required")
    return "invalid";
  if (finding == "Blank, filled with -103 (note)") return "note";
  if (finding.find("tudent ID") != std::string::npos) return "id";
  if (finding == "Unexpected column") return "unexpected";
  if (finding.starts_with("Empty row")) return "empty";
  return "?" + finding;
}

// Splits "B7" into the column letters and the row.
std::pair<std::string, long> split_ref(const std::string& ref) {
  size_t k = 0;
  while (k < ref.size() && std::isalpha(static_cast<unsigned char>(ref[k]))) ++k;
  return {ref.substr(0, k), std::stol(ref.substr(k))};
}

std::string text_at(const Table& t, const std::string& col, size_t row) {
  return display(t.col(col)[row]);
}

// Runs the loader and the rules as the driver does and writes the findings workbook.
Findings run_checks(Workbook& wb) {
  auto avail = std::vector<std::string>{};
  for (const std::string ds : {"UGAdm", "UGComp", "GRAdm"})
    if (wb.has_sheet("Template_" + ds + "_1920")) avail.push_back(ds + "_1920");
  LoadedDatasets loaded = load_datasets(wb, avail, codebook(YEAR), YEAR);
  Findings f;
  f.checked = true;
  f.sheets = std::move(loaded.findings);
  f.rules = locate_violations(run_business_rules(loaded.raw_lookup, logic_rules()), logic_rules());
  return f;
}

class FindingsWorkbook : public ::testing::TestWithParam<Case> {};

TEST_P(FindingsWorkbook, LocatesExactlyTheCellsThatBreakEachCheck) {
  const Case& c = GetParam();
  TempDir dir;
  auto faulty = Workbook::open(make(dir, "faulty.xlsx", c, true));
  auto clean = Workbook::open(make(dir, "clean.xlsx", c, false));
  const bool rules_case = c.faults.size() == 1 && c.faults[0].rfind("rule-violation", 0) == 0;
  Expected want = expected_findings(*faulty, *clean, rules_case);

  Findings findings = run_checks(*faulty);
  std::filesystem::create_directories(dir / "out");
  const std::string out = dir / "out/findings.xlsx";
  write_findings_workbook(findings, *faulty, "../faulty.xlsx", out);

  auto back = Workbook::open(out);
  EXPECT_EQ(back->sheet_names(), (std::vector<std::string>{"Summary", "Cells", "Rules"}));
  Table cells = back->read_table("Cells", BlockSpec{1, 0, -1, -1});
  Table rules = back->read_table("Rules", BlockSpec{1, 0, -1, -1});
  EXPECT_EQ(cells.names(), FINDINGS_CELLS_HEADER);
  EXPECT_EQ(rules.names(), FINDINGS_RULES_HEADER);

  std::map<std::string, CellSet> got;
  std::map<std::string, std::vector<std::string>> names_of;  // header names as read, per sheet
  std::tuple<std::string, long, long> previous{"", 0, 0};
  for (size_t r = 0; r < cells.num_rows(); ++r) {
    const std::string sheet = text_at(cells, "Sheet", r), range = text_at(cells, "Cell", r);
    const std::string finding = text_at(cells, "Finding", r);
    const std::string ref = range.substr(0, range.find(':'));
    auto [letters, row] = split_ref(ref);
    EXPECT_EQ(text_at(cells, "Row", r), std::to_string(row));
    if (kind_of(finding) == "empty") {
      // A block of empty rows: from column A to the last column, the first row to the last.
      auto [last_letters, last_row] = split_ref(range.substr(range.find(':') + 1));
      EXPECT_EQ(letters, "A") << range;
      EXPECT_EQ(last_letters,
                column_letters(
                    uint32_t(faulty->read_table(sheet, BlockSpec{4, 0, -1, 0}).num_cols() - 1)));
      EXPECT_EQ(finding, last_row == row ? empty_rows_text(uint32_t(row), uint32_t(row))
                                         : empty_rows_text(uint32_t(row), uint32_t(last_row)));
      EXPECT_EQ(text_at(cells, "Column", r), "All columns");
      got["empty"].insert({sheet, "All columns", row - 5});
      previous = {sheet, row, -1};
      continue;
    }
    // The listed value is what the input cell holds.
    EXPECT_EQ(text_at(cells, "Value", r), display(faulty->read_stored_cell(sheet, ref))) << ref;
    // The listed column is the column of the referenced cell.
    if (!names_of.contains(sheet))
      names_of[sheet] = faulty->read_table(sheet, BlockSpec{4, 0, -1, 0}).names();
    const auto& names = names_of[sheet];
    const std::string column = text_at(cells, "Column", r);
    long idx = std::find(names.begin(), names.end(), column) - names.begin();
    EXPECT_EQ(column_letters(uint32_t(idx)), letters) << column;
    got[kind_of(finding)].insert({sheet, column, row == 4 ? -1 : row - 5});
    // Row, then column order within a sheet.
    if (std::get<0>(previous) == sheet) {
      EXPECT_LT(std::make_pair(std::get<1>(previous), std::get<2>(previous)),
                std::make_pair(row, idx))
          << ref;
    }
    previous = {sheet, row, idx};
  }
  EXPECT_EQ(got, want.cells);

  CellSet got_rules;
  for (size_t r = 0; r < rules.num_rows(); ++r) {
    const std::string sheet = text_at(rules, "Sheet", r);
    const long row = std::stol(text_at(rules, "Row", r));
    const std::string dep = text_at(rules, "Dependent", r);
    got_rules.insert({sheet, dep, row - 5});
    // The cells named hold the listed values; the first is the driver's, the second the
    // dependent's, and the student ID is the row's.
    std::string listed = text_at(rules, "Cells", r);
    std::string driver_ref = listed.substr(0, listed.find(", "));
    std::string rest = listed.substr(listed.find(", ") + 2);
    std::string dep_ref = rest.substr(0, rest.find(", "));
    EXPECT_EQ(text_at(rules, "Driver value", r),
              display(faulty->read_stored_cell(sheet, driver_ref)));
    EXPECT_EQ(text_at(rules, "Dependent value", r),
              display(faulty->read_stored_cell(sheet, dep_ref)));
    EXPECT_EQ(split_ref(dep_ref).second, row);
    if (dep.ends_with("_recd")) {
      // Received above awarded: the driver is the awarded column itself.
      EXPECT_EQ(text_at(rules, "Driver", r), dep.substr(0, dep.size() - 5) + "_award");
    }
  }
  // Blank rows break the rules that select every row; only fault-free layouts are compared.
  if (rules_case) {
    EXPECT_EQ(got_rules, want.rules);
  }
}

const Case CASES[] = {
    {"value_faults_blank_rows_shuffled",
     {"invalid-code", "blank-value:GRAdm", "invalid-text", "invalid-code:GRAdm:adm_stat",
      "unexpected-column", "repeated-column:UGComp", "blank-sex:GRAdm"},
     7,
     true},
    {"blank_sex_only", {"blank-sex"}, 0, true},
    {"duplicate_ids_blank_rows", {"duplicate-id", "duplicate-id:GRAdm"}, 9, true},
    {"non_numeric_ids_text_numbers", {"non-numeric-id", "text-numbers", "missing-column"}, 0, true},
    {"blank_rows_alone", {}, 5, false},
    {"rule_violations_shuffled", {"rule-violation"}, 0, true},
    {"rule_violations_graduate", {"rule-violation:GRAdm"}, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, FindingsWorkbook, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindingsWorkbookLimits, LastRowSaysHowManyWereLeftOut) {
  TempDir dir;
  Case c{"many", {}, 2, false};  // every third row blank: many blocks of empty rows
  auto wb = Workbook::open(make(dir, "in.xlsx", c, false));
  Findings findings = run_checks(*wb);
  size_t cells_found = 0;
  for (const SheetFindings& s : findings.sheets)
    for (const ValueFinding& f : s.values) cells_found += listed_cells(f);
  ASSERT_GT(cells_found, 20u);
  // Room for every Summary row, not for every cell.
  size_t limit = findings.rules.size() + 1;
  for (const SheetFindings& s : findings.sheets) limit += s.values.size();
  ASSERT_GT(cells_found, limit);
  const std::string out = dir / "f.xlsx";
  write_findings_workbook(findings, *wb, "", out, limit);
  auto back = Workbook::open(out);
  Table cells = back->read_table("Cells", BlockSpec{1, 0, -1, -1});
  ASSERT_EQ(cells.num_rows(), limit);
  EXPECT_EQ(text_at(cells, "Sheet", limit - 1), std::to_string(cells_found - (limit - 1)) +
                                                    " more cells left out: a sheet holds at most " +
                                                    std::to_string(limit) +
                                                    " rows. The Summary counts them all.");
  // The Summary still counts every cell.
  Table summary = back->read_table("Summary", BlockSpec{1, 0, -1, -1});
  size_t counted = 0;
  for (size_t r = 0; r < summary.num_rows(); ++r)
    if (text_at(summary, "Check", r) == "Value check")
      counted += size_t(std::stol(text_at(summary, "Cells", r)));
  EXPECT_EQ(counted, cells_found);
}

TEST(FindingsWorkbookLimits, CleanWorkbookHasASingleNoFindingsRow) {
  TempDir dir;
  Case c{"clean", {}, 0, true};
  auto wb = Workbook::open(make(dir, "in.xlsx", c, false));
  const std::string out = dir / "f.xlsx";
  write_findings_workbook(run_checks(*wb), *wb, "in.xlsx", out);
  auto back = Workbook::open(out);
  Table summary = back->read_table("Summary", BlockSpec{1, 0, -1, -1});
  EXPECT_EQ(summary.names(), FINDINGS_SUMMARY_HEADER);
  ASSERT_EQ(summary.num_rows(), 1u);
  EXPECT_EQ(text_at(summary, "Check", 0), "No findings");
  EXPECT_EQ(back->read_table("Cells", BlockSpec{1, 0, -1, -1}).num_rows(), 0u);
  EXPECT_EQ(back->read_table("Rules", BlockSpec{1, 0, -1, -1}).num_rows(), 0u);
}

// Per sheet file, each link cell with its address: "B7 -> target#location".
std::vector<std::string> links_of(const std::string& path, int sheet) {
  const std::string n = std::to_string(sheet);
  const std::string xml = testing::read_zip_entry(path, "xl/worksheets/sheet" + n + ".xml");
  std::map<std::string, std::string> targets;
  if (xml.find("<hyperlink ") != std::string::npos) {
    const std::string rels =
        testing::read_zip_entry(path, "xl/worksheets/_rels/sheet" + n + ".xml.rels");
    std::regex rel("<Relationship Id=\"([^\"]+)\"[^>]* Target=\"([^\"]+)\"");
    for (std::sregex_iterator it(rels.begin(), rels.end(), rel), end; it != end; ++it)
      targets[(*it)[1]] = (*it)[2];
  }
  std::vector<std::string> out;
  std::regex link("<hyperlink ref=\"([^\"]+)\" r:id=\"([^\"]+)\" location=\"([^\"]+)\"/>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), link), end; it != end; ++it)
    out.push_back((*it)[1].str() + " -> " + targets[(*it)[2]] + "#" + (*it)[3].str());
  return out;
}

// The parts of a sheet's view and filter that a person sees, from the sheet's markup.
std::string view_of(const std::string& path, int sheet) {
  const std::string xml =
      testing::read_zip_entry(path, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  std::smatch pane, filter;
  std::regex_search(xml, pane, std::regex("<pane [^>]*/>"));
  std::regex_search(xml, filter, std::regex("<autoFilter [^>]*/>"));
  return pane.str() + filter.str();
}

// The workbook of a fixed faulty sample against a reference the writer made (cells, styles,
// widths, links, frozen header, filters): whatever changes in what it writes shows here. The
// sample's blank rows are listed once each, as a range over the sheet's columns.
TEST(FindingsWorkbookContent, SameAsTheReferenceWorkbook) {
  TempDir dir;
  sample::Options o;
  o.year = YEAR;
  o.out = dir / "in.xlsx";
  o.seed = 3;
  o.students = 60;
  o.blank_row_every = 7;
  for (const char* f : {"invalid-code", "duplicate-id", "blank-sex:GRAdm", "unexpected-column",
                        "rule-violation", "invalid-text"})
    o.faults.push_back(sample::parse_fault(f));
  sample::write_sample(o);
  auto wb = Workbook::open(o.out);
  const std::string out = dir / "findings.xlsx";
  write_findings_workbook(run_checks(*wb), *wb, "file:///tmp/a b/in[1].xlsx", out);

  const std::string expected_path =
      std::string(VORN_SOURCE_DIR) + "/tests/post_processing/data/findings_expected.xlsx";
  testing::WorkbookFacts expected = testing::inspect_xlsx(expected_path);
  // The reference names its font colours through its theme: text colour 1 is the automatic
  // black, 10 the link blue.
  auto plain_colours = [](testing::CellFacts& c) {
    if (c.font_color == "theme:1") c.font_color = "";
    if (c.font_color == "theme:10") c.font_color = "rgb:0000FF";
  };
  for (auto& sheet : expected.sheets) {
    plain_colours(sheet.default_cell);
    for (auto& [at, cell] : sheet.cells) plain_colours(cell);
  }
  testing::WorkbookFacts actual = testing::inspect_xlsx(out);
  ASSERT_EQ(actual.sheets.size(), 3u);
  EXPECT_EQ(testing::compare_workbooks(actual, expected), std::vector<std::string>{});
  size_t cells = 0;
  for (const auto& sheet : actual.sheets) cells += sheet.cells.size();
  EXPECT_GT(cells, 250u);
  for (int sheet = 1; sheet <= 3; ++sheet) {
    SCOPED_TRACE(sheet);
    EXPECT_EQ(links_of(out, sheet), links_of(expected_path, sheet));
    EXPECT_EQ(view_of(out, sheet), view_of(expected_path, sheet));
  }
  EXPECT_EQ(links_of(out, 2).size(), 15u);
  EXPECT_EQ(view_of(out, 2),
            "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
            "<autoFilter ref=\"A1:H16\"/>");
}

TEST(InputLinkTarget, RelativeUnderTheOutputParentAbsoluteElsewhere) {
  TempDir dir;
  std::filesystem::create_directories(dir / "run/out");
  std::filesystem::create_directories(dir / "run/in put");
  std::filesystem::create_directories(dir / "elsewhere");
  EXPECT_EQ(input_link_target(dir / "run/in put/a.xlsx", dir / "run/out"), "../in put/a.xlsx");
  EXPECT_EQ(input_link_target(dir / "run/out/a.xlsx", dir / "run/out"), "a.xlsx");
  EXPECT_EQ(input_link_target(dir / "run/a%b#.xlsx", dir / "run/out/"), "../a%25b%23.xlsx");
  std::string abs = input_link_target(dir / "elsewhere/a.xlsx", dir / "run/out");
  EXPECT_EQ(abs, "file://" + std::filesystem::weakly_canonical(dir / "elsewhere/a.xlsx").string());
}

}  // namespace
}  // namespace vorn
