/*
 * Exercises the sample-workbook generator from four sides: cohort rows, injected faults, the
 * written xlsx file, and command-line options. TableSink receives the header and then each row
 * from generate_cohort and turns them into a Table; generate builds the CohortSpec around it with
 * a fixed seed. Workbook tests go through the MakeSampleWorkbook fixture, which writes into a
 * per-test temporary folder. unzip reads the archive back with libzip, and sheet_names and
 * row_texts pull sheet names and inline cell text out of the XML with regular expressions. The
 * last tests run the real binary or parse its arguments to check error lines and usage text.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../driver/run_program.hpp"
#include "make_sample/cohort.hpp"
#include "make_sample/model.hpp"
#include "make_sample/options.hpp"
#include "make_sample/workbook.hpp"
#include "validators/logic_validator.hpp"

namespace vorn::sample {
namespace {

// The seven school years looped over below. Each must yield valid cohorts and a workbook, and
// 2025-26 carries only the two admissions datasets.
const std::vector<std::string> YEARS = {"2019-20", "2020-21", "2021-22", "2022-23",
                                        "2023-24", "2024-25", "2025-26"};

// Collects generated rows into a table, naming repeated headers the way a reader does.
class TableSink : public RowSink {
 public:
  // A repeat is named by its earlier count: seen[n]++ yields 0 on first use, so {race_eth, sex,
  // race_eth} becomes race_eth, sex, race_eth.1. This must run before row, because it sizes cells_
  // to one vector per header.
  void header(const std::vector<std::string>& names) override {
    std::map<std::string, int> seen;
    for (const std::string& n : names) {
      int k = seen[n]++;
      names_.push_back(k ? n + "." + std::to_string(k) : n);
    }
    cells_.resize(names.size());
  }
  void row(const std::vector<Cell>& cells) override {
    for (size_t c = 0; c < cells.size(); ++c) {
      const Cell& x = cells[c];
      // Number cells become numeric Values and text cells text Values. Any other kind becomes an
      // empty Value, which counts as missing.
      cells_[c].push_back(x.kind == Cell::Kind::Number ? Value(x.number)
                          : x.kind == Cell::Kind::Text ? Value(x.text)
                                                       : Value());
    }
  }
  // Each column's type is inferred from the values collected for it. names_ and cells_ are paired
  // by index, so names_[c] labels cells_[c].
  Table table() const {
    Table t;
    for (size_t c = 0; c < names_.size(); ++c) t.set(names_[c], Column::infer(cells_[c]));
    return t;
  }

 private:
  // Header names after renaming repeats, in sheet order.
  std::vector<std::string> names_;
  // One vector of values per column, grown by one entry per row.
  std::vector<std::vector<Value>> cells_;
};

// Runs one dataset's generator for a year with n students and the given faults, and returns the
// collected table. When asked for, notes receive the strings generate_cohort returns.
Table generate(const std::string& dataset, const std::string& year, size_t n,
               std::vector<Fault> faults = {}, std::vector<std::string>* notes = nullptr) {
  CohortSpec spec;
  spec.gen = find_dataset_gen(dataset);
  spec.students = n;
  // The fixed seed lets the counts asserted below repeat between runs, as SameSeedSameSheets
  // checks for the workbook.
  spec.seed = 42;
  spec.faults = std::move(faults);
  TableSink sink;
  auto got = generate_cohort(spec, year_info(year), sink);
  if (notes) *notes = got;
  return sink.table();
}

// The tag is the year text past its first two characters, so 2019-20 gives 19-20. A one-character
// input gives an empty tag rather than failing.
TEST(MakeSample, YearTagDropsTwoCharacters) {
  EXPECT_EQ(year_info("2019-20").tag, "19-20");
  EXPECT_EQ(year_info("\xc3\xa9\xf0\x9f\x98\x80"
                      "19-20")
                .tag,
            "19-20");
  EXPECT_EQ(year_info("x").tag, "");
}

// In each year, every generated cohort of 600 students per dataset must pass all business rules.
// Any violation is reported with its dataset, driver value and count.
TEST(MakeSample, CohortsPassEveryBusinessRuleInEveryYear) {
  for (const std::string& year : YEARS) {
    TableMap data;
    for (const DatasetGen& g : dataset_gens())
      if (year_info(year).has(g.years)) data[g.name] = generate(g.name, year, 600);
    EXPECT_EQ(data.size(), year == "2025-26" ? 2u : 4u) << year;
    auto violations = run_business_rules(data);
    for (const Violation& v : violations)
      ADD_FAILURE() << year << " " << v.dataset << " " << v.driver_column << "="
                    << v.driver_value.to_text() << " -> " << v.dependent_column << " x"
                    << v.num_violations;
    // The realistic mixes are there: not-applicable chains, unknowns, ties.
    const Table& ug = data["UGAdm"];
    // Beyond passing, the UGAdm rows must hold over 100 not-admitted students and over 100 unknown
    // math scores out of 600, so the rules' not-applicable and unknown branches get exercised.
    int not_admitted = 0, unknown_sat = 0;
    for (size_t r = 0; r < ug.num_rows(); ++r) {
      not_admitted += ug.at(r, "adm_stat") == Value(0);
      unknown_sat += ug.at(r, "sat_math") == Value(-1);
    }
    EXPECT_GT(not_admitted, 100) << year;
    EXPECT_GT(unknown_sat, 100) << year;
  }
}

// With the RuleViolation fault in both admissions cohorts, the summary holds exactly four rule
// pairs, each broken once.
TEST(MakeSample, RuleViolationFaultBreaksRules) {
  TableMap data;
  data["UGAdm"] = generate("UGAdm", "2022-23", 300, {{FaultKind::RuleViolation, "", ""}});
  data["GRAdm"] = generate("GRAdm", "2022-23", 300, {{FaultKind::RuleViolation, "", ""}});
  Table s = run_business_rules(data, true).summary;
  std::vector<std::string> got;
  for (size_t r = 0; r < s.num_rows(); ++r)
    got.push_back(s.at(r, "Driver").to_text() + "/" + s.at(r, "Dependent").to_text() + "=" +
                  s.at(r, "Violations").to_text());
  // Sorted so the comparison ignores the summary's own row order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"adm_stat/adm_proc=1", "adm_stat/enr_stat=1",
                                           "instaid_award/instaid_recd=1",
                                           "needaid_award/needaid_recd=1"}));
}

// Each row-level fault leaves a trace in the column it targets, and column-level faults change the
// header set. Faults that cannot apply throw.
TEST(MakeSample, CohortFaultsShowInTheRows) {
  // Counts the cells of one column for which pred holds.
  auto count = [](const Table& t, const char* col, auto pred) {
    int n = 0;
    for (const Value& v : t.col(col).cells()) n += pred(v);
    return n;
  };
  auto is_missing = [](const Value& v) { return v.is_missing(); };
  auto is_text = [](const Value& v) { return v.is_text(); };
  const std::string Y = "2019-20";

  // BlankSex is only asserted to leave at least one blank, while the other value faults below each
  // touch exactly one cell.
  Table t = generate("UGAdm", Y, 200, {{FaultKind::BlankSex, "", ""}});
  EXPECT_GE(count(t, "sex", is_missing), 1);
  t = generate("UGAdm", Y, 200, {{FaultKind::BlankValue, "", "sat_read"}});
  EXPECT_EQ(count(t, "sat_read", is_missing), 1);
  t = generate("UGAdm", Y, 200, {{FaultKind::InvalidCode, "", ""}});
  EXPECT_EQ(count(t, "race_eth", [](const Value& v) { return v == Value(9); }), 1);
  t = generate("GRAdm", Y, 200, {{FaultKind::InvalidText, "", ""}});
  EXPECT_EQ(count(t, "gre_score", [](const Value& v) { return v == Value("abc"); }), 1);
  t = generate("GRComp", Y, 50, {{FaultKind::NonNumericId, "", ""}});
  EXPECT_EQ(count(t, "stu_id", is_text), 1);
  // After sorting, adjacent_find stops at any equal neighbours, which proves at least one ID
  // repeats.
  t = generate("GRComp", Y, 50, {{FaultKind::DuplicateId, "", ""}});
  std::vector<int64_t> ids;
  for (const Value& v : t.col("stu_id").cells()) ids.push_back(v.as_int());
  std::sort(ids.begin(), ids.end());
  EXPECT_NE(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Three header faults at once: sat_math is dropped, an extra notes column appears, and a second
  // race_eth arrives, which TableSink renames race_eth.1.
  t = generate("UGAdm", Y, 20,
               {{FaultKind::MissingColumn, "", "sat_math"},
                {FaultKind::UnexpectedColumn, "", ""},
                {FaultKind::RepeatedColumn, "", ""}});
  EXPECT_FALSE(t.has("sat_math"));
  EXPECT_TRUE(t.has("notes"));
  EXPECT_TRUE(t.has("race_eth.1"));
  // TextNumbers turns all 100 cip4 cells into text, but only some of the tuit_fees cells.
  t = generate("GRAdm", Y, 100, {{FaultKind::TextNumbers, "", ""}});
  EXPECT_EQ(count(t, "cip4", is_text), 100);
  EXPECT_GT(count(t, "tuit_fees", is_text), 0);
  std::vector<std::string> notes;
  // An empty cohort yields no rows, yet generate_cohort still returns notes for the requested
  // fault.
  t = generate("UGAdm", Y, 0, {{FaultKind::RuleViolation, "", ""}}, &notes);
  EXPECT_EQ(t.num_rows(), 0u);
  EXPECT_FALSE(notes.empty());
  // Faults aimed where they cannot apply throw invalid_argument. Examples are RuleViolation on
  // UGComp, and a blank in comp_100, a column the 2022-23 layout lacks.
  EXPECT_THROW(generate("UGComp", Y, 10, {{FaultKind::RuleViolation, "", ""}}),
               std::invalid_argument);
  EXPECT_THROW(generate("UGAdm", "2022-23", 10, {{FaultKind::BlankValue, "", "comp_100"}}),
               std::invalid_argument);
}

// The entries of a written workbook by name.
std::map<std::string, std::string> unzip(const std::string& path) {
  // Reads every archive entry into memory, keyed by its path inside the archive. Throws
  // runtime_error when the archive cannot be opened.
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("cannot open " + path);
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    // The buffer is sized from the entry's stat, so one read fills it exactly.
    std::string data(st.size, '\0');
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_close(z);
  return out;
}

std::vector<std::string> sheet_names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  // Captures each sheet's name attribute from xl/workbook.xml in document order, which is the
  // order the tabs appear. at throws if that entry is absent.
  std::regex re("<sheet name=\"([^\"]*)\"");
  const std::string& wb = files.at("xl/workbook.xml");
  for (std::sregex_iterator it(wb.begin(), wb.end(), re), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

// Inline text cells of one sheet row: column letters -> text.
std::map<std::string, std::string> row_texts(const std::string& sheet_xml, int row) {
  std::map<std::string, std::string> out;
  // Matches only inline-string cells of the given row. The quote after the row number keeps row 1
  // from also matching B16. Cells stored as numbers or shared strings are not returned.
  std::regex re("<c r=\"([A-Z]+)" + std::to_string(row) + "\"[^>]*><is><t[^>]*>([^<]*)</t>");
  for (std::sregex_iterator it(sheet_xml.begin(), sheet_xml.end(), re), end; it != end; ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

// Gives each test its own folder, named from the process ID and test name so parallel runs do not
// share files, and deletes it afterwards.
class MakeSampleWorkbook : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn_make_sample_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Takes Options by value and points its output into the test folder. It then writes the workbook
  // and returns the unzipped entries.
  std::map<std::string, std::string> write(Options o, const std::string& name) {
    o.out = (dir_ / name).string();
    write_sample(o);
    return unzip(o.out);
  }

  std::filesystem::path dir_;
};

// For each year, the workbook holds an instructions sheet and one template per dataset, in fixed
// order, with that year's layout.
TEST_F(MakeSampleWorkbook, EachYearHasItsSheetsAndLayout) {
  for (const std::string& year : YEARS) {
    Options o;
    o.year = year;
    o.students = 60;
    auto files = write(o, year + ".xlsx");
    // For 2019-20, tag is 19-20 and key is 1920, giving Instructions_19-20 and
    // Template_UGAdm_1920.
    std::string tag = year.substr(2), key = year.substr(2, 2) + year.substr(5, 2);
    std::vector<std::string> want = {"Instructions_" + tag, "Template_UGAdm_" + key};
    if (year != "2025-26") want.push_back("Template_UGComp_" + key);
    want.push_back("Template_GRAdm_" + key);
    if (year != "2025-26") want.push_back("Template_GRComp_" + key);
    ASSERT_EQ(sheet_names(files), want) << year;

    const std::string& ins = files.at("xl/worksheets/sheet1.xml");
    // The instructions header sits on row 14 in 2025-26 and on row 16 otherwise. The UGAdm cohort
    // row follows it, and row 20 or 24 also has a column B cell.
    int header = year == "2025-26" ? 14 : 16;
    EXPECT_EQ(row_texts(ins, header),
              (std::map<std::string, std::string>{
                  {"B", "Cohort"}, {"C", "Able to provide?"}, {"D", "If No, please explain:"}}));
    EXPECT_EQ(row_texts(ins, header + 1).at("B"), "Undergraduate Admissions (UGAdm_" + key + ")");
    EXPECT_EQ(row_texts(ins, header + 1).at("C"), "Yes");
    EXPECT_EQ(row_texts(ins, header == 14 ? 20 : 24).count("B"), 1u);

    // Sheet2 is the UGAdm template. Its headers are on row 4, starting with stu_id in column A.
    std::map<std::string, std::string> ug = row_texts(files.at("xl/worksheets/sheet2.xml"), 4);
    EXPECT_EQ(ug.at("A"), "stu_id");
    std::vector<std::string> cols;
    for (const auto& [ref, text] : ug) cols.push_back(text);
    auto has = [&](const char* c) { return std::find(cols.begin(), cols.end(), c) != cols.end(); };
    // Year strings share one format, so <= compares them as years. comp_100 appears through
    // 2021-22, comp_150 only in 2019-20, and fa_stat in all years but 2025-26.
    EXPECT_EQ(has("comp_150"), year == "2019-20") << year;
    EXPECT_EQ(has("comp_100"), year <= "2021-22") << year;
    EXPECT_EQ(has("fa_stat"), year != "2025-26") << year;
    if (year == "2025-26") {
      EXPECT_EQ(ug.size(), 21u);
    }
    // Data rows begin at row 5, so the presence of row 5 shows students were written.
    EXPECT_NE(files.at("xl/worksheets/sheet2.xml").find("<row r=\"5\""), std::string::npos);
  }
}

// Workbook-level faults and the cohorts option reshape the instructions sheet and the templates.
// One Options value is reused, with its faults replaced before each write.
TEST_F(MakeSampleWorkbook, WorkbookFaultsAndUnavailableCohorts) {
  Options o;
  o.students = 40;
  o.cohorts = std::vector<std::string>{"GRAdm"};
  o.faults = {{FaultKind::BadInstructionsHeader, "", ""}, {FaultKind::EmptySheet, "", ""}};
  auto files = write(o, "faults.xlsx");
  const std::string& ins = files.at("xl/worksheets/sheet1.xml");
  // BadInstructionsHeader leaves a trailing space in the Cohort header.
  EXPECT_EQ(row_texts(ins, 16).at("B"), "Cohort ");
  // Only GRAdm was listed as available, so its row 19 says Yes while UGAdm's row 17 says No.
  EXPECT_EQ(row_texts(ins, 17).at("C"), "No");
  EXPECT_EQ(row_texts(ins, 19).at("C"), "Yes");
  // The available cohort is empty; the others have headers only.
  for (int s = 2; s <= 5; ++s) {
    const std::string& xml = files.at("xl/worksheets/sheet" + std::to_string(s) + ".xml");
    EXPECT_EQ(row_texts(xml, 4).at("A"), "stu_id");
    EXPECT_EQ(xml.find("<row r=\"5\""), std::string::npos);
  }

  // Resetting cohorts makes every cohort available again. The default year, 2019-20, gives the
  // 1920 keys below.
  o.cohorts.reset();
  o.faults = {{FaultKind::NoInstructions, "", ""}};
  files = write(o, "no_instructions.xlsx");
  // Without instructions, the first sheet is the UGAdm template.
  EXPECT_EQ(sheet_names(files).front(), "Template_UGAdm_1920");

  o.faults = {{FaultKind::MissingSheet, "GRComp", ""}};
  files = write(o, "missing_sheet.xlsx");
  // MissingSheet for GRComp leaves four sheets, ending with GRAdm.
  EXPECT_EQ(sheet_names(files).size(), 4u);
  EXPECT_EQ(sheet_names(files).back(), "Template_GRAdm_1920");

  o.faults = {{FaultKind::AllNo, "", ""}};
  files = write(o, "all_no.xlsx");
  // AllNo answers No on every row from 17 to 21, yet the UGAdm data is still written.
  for (int r = 17; r <= 21; ++r)
    EXPECT_EQ(row_texts(files.at("xl/worksheets/sheet1.xml"), r).at("C"), "No");
  EXPECT_NE(files.at("xl/worksheets/sheet2.xml").find("<row r=\"5\""), std::string::npos);

  o.faults = {{FaultKind::LowercaseYes, "GRAdm", ""}};
  files = write(o, "lowercase_yes.xlsx");
  // LowercaseYes changes only GRAdm's answer to yes. UGAdm keeps Yes, and sheet4, GRAdm's
  // template, keeps its data.
  EXPECT_EQ(row_texts(files.at("xl/worksheets/sheet1.xml"), 17).at("C"), "Yes");
  EXPECT_EQ(row_texts(files.at("xl/worksheets/sheet1.xml"), 19).at("C"), "yes");
  EXPECT_NE(files.at("xl/worksheets/sheet4.xml").find("<row r=\"5\""), std::string::npos);
}

// A folder that cannot be written is reported in one line of the tool's own, naming the file.
TEST_F(MakeSampleWorkbook, UnwritableFolderGivesOneLine) {
  Options o;
  o.students = 10;
  // The parent folder does not exist, and write_sample must not create it. The message ends with
  // the system's reason.
  o.out = (dir_ / "absent" / "x.xlsx").string();
  try {
    write_sample(o);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + o.out + ": No such file or directory");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

// Run as a user would: a folder that cannot be written gives exactly one line, the tool's own.
TEST(MakeSampleProgram, UnwritableFolderOneLineStatusOne) {
  vorn::testing::TempDir dir;
  // The binary runs inside a fresh temporary folder, so the relative path names a missing
  // subfolder. stderr carries the program-name prefix and one newline, and stdout carries nothing.
  vorn::testing::ProgramResult r = vorn::testing::run_program(
      std::string(VORN_BINARY_DIR) + "/make_sample", {"--out", "absent/x.xlsx"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "make_sample: cannot write absent/x.xlsx: No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

// Seed 99 twice yields identical XML in all five sheets, while seed 100 yields a different UGAdm
// template.
TEST_F(MakeSampleWorkbook, SameSeedSameSheets) {
  Options o;
  o.students = 200;
  o.seed = 99;
  auto a = write(o, "a.xlsx"), b = write(o, "b.xlsx");
  for (int s = 1; s <= 5; ++s) {
    std::string name = "xl/worksheets/sheet" + std::to_string(s) + ".xml";
    EXPECT_EQ(a.at(name), b.at(name)) << name;
  }
  o.seed = 100;
  EXPECT_NE(write(o, "c.xlsx").at("xl/worksheets/sheet2.xml"), a.at("xl/worksheets/sheet2.xml"));
}

// Each option is filled from its flag, with --cohorts split on commas and each --fault given as
// kind:cohort or kind:cohort:column. The help flags only set help.
TEST(MakeSampleOptions, ParsesAndRejects) {
  bool help = false;
  Options o = parse_options(
      {"--year", "2023-24", "--out", "x.xlsx", "--seed", "5", "--students", "300", "--cohorts",
       "UGAdm,GRAdm", "--fault", "blank-sex:GRAdm", "--fault", "missing-column:UGAdm:sat_math"},
      help);
  EXPECT_FALSE(help);
  EXPECT_EQ(o.year, "2023-24");
  EXPECT_EQ(o.seed, 5u);
  EXPECT_EQ(o.students, 300u);
  EXPECT_EQ(*o.cohorts, (std::vector<std::string>{"UGAdm", "GRAdm"}));
  ASSERT_EQ(o.faults.size(), 2u);
  EXPECT_EQ(o.faults[1].column, "sat_math");
  for (const char* flag : {"--help", "-h"}) {
    help = false;
    parse_options({flag}, help);
    EXPECT_TRUE(help) << flag;
  }
  // The usage line names what the parser takes: --out required, the rest optional.
  EXPECT_TRUE(usage().starts_with("Usage: make_sample --out FILE [--year YEAR] [--seed N] "))
      << usage();
  EXPECT_NE(usage().find("make_sample -h | --help"), std::string::npos);
  EXPECT_NE(usage().find("  -h, --help "), std::string::npos);
  EXPECT_NE(usage().find("lowercase-yes"), std::string::npos);
  // With only --out given, the year defaults to 2019-20.
  Options only_out = parse_options({"--out", "x.xlsx"}, help);
  EXPECT_EQ(only_out.year, "2019-20");
  EXPECT_NE(usage().find("bad-instructions-header"), std::string::npos);
  // Each list breaks one rule: no --out, a non-numeric count, an unknown fault, all-no given a
  // cohort, an unknown cohort, an unknown flag, and --out with no value.
  const std::vector<std::vector<std::string>> bad = {{"--year", "2019-20"},
                                                     {"--out", "x", "--students", "many"},
                                                     {"--out", "x", "--fault", "nonsense"},
                                                     {"--out", "x", "--fault", "all-no:UGAdm"},
                                                     {"--out", "x", "--cohorts", "UGAdm,Foo"},
                                                     {"--out", "x", "--bogus", "1"},
                                                     {"--out"}};
  for (const auto& args : bad) EXPECT_THROW(parse_options(args, help), std::invalid_argument);
}

}  // namespace
}  // namespace vorn::sample
