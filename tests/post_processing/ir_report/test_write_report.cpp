/*
 * Tests for writing the review workbook. The no-data run is compared cell by cell with its
 * reference workbook, and a data tab is checked for its row arithmetic, merges, fills, number
 * formats and column widths. Failure tests cover an unwritable path, planted symbolic links, a
 * file-size limit and a failing disk; each expects the writer's runtime_error with the system
 * error nested as its cause, and no stray file left behind. Each test writes into its own TempDir
 * and reads the result back through inspect_xlsx. The cell helper gives an empty CellFacts for
 * cells the sheet does not have.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "../../driver/run_program.hpp"
#include "../../support/child_process.hpp"
#include "../../support/failing_disk.hpp"
#include "../../support/reference_cases.hpp"
#include "../../support/xlsx_inspect.hpp"
#include "constants/review_report/analysis.hpp"
#include "post_processing/ir_report/build_report.hpp"
#include "post_processing/ir_report/review_workbook.hpp"
#include "post_processing/ir_report/sheet_layout.hpp"
#include "post_processing/ir_report/write_report.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::CellFacts;
using testing::inspect_xlsx;
using testing::SheetFacts;

// The availability report of the no-data reference case: every cohort marked "No".
AvailabilityReport no_data_report() {
  // The first four cohorts share this explanation; the fifth cohort gets its own.
  const char* const not_collected = "Data not collected for this cohort.";
  // The records table starts empty. Each column set below must have five rows, one per cohort, in
  // the same order.
  AvailabilityReport report{
      "2024-25",
      "Data pulled from the student information system \xe2\x80\x93 fall census snapshot.",
      Table()};
  report.records.set(
      COHORT_HEADER,
      Column({"Undergraduate Admissions (UGAdm_2425)", "Undergraduate Completers (UGComp_2425)",
              "Graduate Admissions (GRAdm_2425)", "Graduate Completers (GRComp_2425)",
              "Graduate Enrollment (GREnr_2425)"}));
  report.records.set(ABLE_HEADER, Column({"No", "No", "No", "No", "No"}));
  report.records.set(EXPLAIN_HEADER, Column({not_collected, not_collected, not_collected,
                                             not_collected, "Not part of this collection."}));
  return report;
}

// Each instance creates a directory named from the process id and a per-process counter. Two
// TempDirs in one test (as in the symlink test) therefore never share a path. The whole tree,
// including anything the test leaves in it, is removed on destruction.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("vorn_report_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

// Each head becomes a one-element list, so every column header has a single level. `cells` is
// indexed by column first, then by row, so ten rows under one head are given as one inner vector
// of ten values.
ReportTable one_level(std::vector<Value> rows, std::vector<Value> heads,
                      std::vector<std::vector<Value>> cells) {
  ReportTable t;
  t.row_labels = std::move(rows);
  for (auto& h : heads) t.col_labels.push_back({h});
  t.cells = std::move(cells);
  return t;
}

// Cells the sheet does not have map to a static default, so assertions on blank cells compare
// against an empty value instead of throwing. The returned reference stays valid after the call.
const CellFacts& cell(const SheetFacts& s, int row, int col) {
  static const CellFacts none{};
  auto it = s.cells.find({row, col});
  return it == s.cells.end() ? none : it->second;
}

TEST(ReportWorkbook, NoDataWorkbookMatchesTheReferenceCellByCell) {
  std::string expected =
      testing::reference_case("2024-25_no_data") + "/expected/VORN_100654_2024-25_ir_report.xlsx";

  // With a fixed timestamp the date cell is deterministic, so the comparison below needs no ignore
  // predicate.
  ReportSpec spec = analysis("input.xlsx", no_data_report(), 1797424800);  // 2026-12-16 12:40 UTC
  TabSpec data_tab;
  data_tab["tab_title"] = std::string("Undergraduate Admissions Student Data Frequencies");
  // This data tab has only a title. Since only "meta" is passed as available, build_report drops
  // the tab without printing anything, as the next assertions check.
  spec["UG Admission Freqs"] = data_tab;
  std::ostringstream console;
  Report report = build_report(Table(), spec, {"meta"}, console);
  ASSERT_EQ(report.keys(), std::vector<std::string>{"meta"});
  EXPECT_EQ(console.str(), "");

  TempDir dir;
  std::string path = dir.file("VORN_100654_2024-25_ir_report.xlsx");
  write_report_workbook(report, path);
  auto actual = inspect_xlsx(path);
  auto want = inspect_xlsx(expected);
  auto diffs = testing::compare_workbooks(actual, want);
  for (const auto& d : diffs) ADD_FAILURE() << d;
  // Row 15, column 3 holds the analysis date formatted from the timestamp passed to analysis.
  EXPECT_EQ(cell(actual.sheets[0], 15, 3).value, "12/16/2026 12:40 UTC");
  // A successful write must leave no temporary file named from the path and the process id.
  EXPECT_FALSE(fs::exists(path + ".tmp" + std::to_string(::getpid())));

  // The driver's one call for the no-data branch gives the same workbook.
  std::string again = dir.file("again.xlsx");
  // This route stamps the current time, so the date cell is excluded from its comparison.
  write_review_workbook(Table(), "input.xlsx", no_data_report(), {}, again);
  diffs = testing::compare_workbooks(
      inspect_xlsx(again), want,
      [](const std::string&, int r, int c) { return r == 15 && c == 3; });
  for (const auto& d : diffs) ADD_FAILURE() << d;
}

// Rows traced from the expectations: the title block fills rows 1, 2 and 4. The ten-row table
// takes its description on 9, its header on 10 and its body on 11-20. The two-level table starts
// at 23, and the error table at 30.
TEST(ReportWorkbook, DataTabRowArithmeticAndLooks) {
  ReportTab tab;
  tab["tab_title"] = std::string("undergraduate admissions student's data");
  tab["tab_description"] = std::string("Some description.");
  tab["skipped"] = ReportItem{"Absent table", ReportTable()};
  tab["first"] =
      ReportItem{"Ten rows", one_level({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"},
                                       {"Applicants"}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, Value(3.25)}})};
  ReportTable two;
  two.row_labels = {"Overall", "Asian"};
  two.col_labels = {{Value("Applicants"), Value("Male")},
                    {Value("Applicants"), Value("Female")},
                    {Value("Admitted"), Value("Male")}};
  // Per column: (Applicants, Male) = {10, 4}, (Applicants, Female) = {12, empty}, (Admitted, Male)
  // = {1234.5, 2}. The empty value becomes the blank cell at row 28, column 4, which keeps the
  // band fill and the General format.
  two.cells = {{10, 4}, {12, Value()}, {Value(1234.5), 2}};
  tab["second"] = ReportItem{"Two levels", two};
  // The error table has one column headed "Detail" and one row labelled "Could not prepare table".
  tab["third"] = ReportItem{"Error", detail::error_table("Something failed.")};

  TempDir dir;
  std::string path = dir.file("r.xlsx");
  Report report;
  report["UG Admission Freqs"] = tab;
  write_report_workbook(report, path);
  auto wb = inspect_xlsx(path);
  ASSERT_EQ(wb.sheets.size(), 1u);
  const SheetFacts& s = wb.sheets[0];
  EXPECT_EQ(s.name, "UG Admission Freqs");
  // Title block.
  EXPECT_EQ(cell(s, 1, 2).value, "ORBEL VORN Institution Data Review Report");
  // Title casing raises the letter after the apostrophe, which gives "Student'S".
  EXPECT_EQ(cell(s, 2, 2).value, "Undergraduate Admissions Student'S Data");
  EXPECT_TRUE(cell(s, 2, 2).bold);
  EXPECT_EQ(cell(s, 2, 2).font_size, 12);
  EXPECT_EQ(cell(s, 4, 2).value, "Some description.");
  EXPECT_EQ(s.row_heights.at(1), 21);
  EXPECT_EQ(s.row_heights.at(2), 18);
  EXPECT_EQ(s.row_heights.at(4), 40);
  EXPECT_TRUE(cell(s, 4, 2).wrap);
  EXPECT_EQ(cell(s, 4, 2).v_align, "top");
  // The absent table only advances the counter: first description on row 9.
  EXPECT_EQ(cell(s, 9, 2).value, "Ten rows");
  // The description merges the label column with every data column: one column gives B:C, three
  // give B:E.
  EXPECT_TRUE(s.merges.count("B9:C9"));
  EXPECT_EQ(cell(s, 9, 2).h_align, "left");
  EXPECT_EQ(cell(s, 9, 2).v_align, "center");
  EXPECT_FALSE(cell(s, 9, 2).wrap);
  EXPECT_TRUE(cell(s, 9, 2).bold);
  EXPECT_EQ(cell(s, 9, 2).font_size, 10);
  EXPECT_EQ(cell(s, 10, 3).value, "Applicants");
  EXPECT_FALSE(cell(s, 10, 3).bold);
  EXPECT_EQ(cell(s, 11, 2).value, "r0");
  EXPECT_EQ(cell(s, 11, 1).value, "");
  // Body rows alternate fills, white first and then F2F2F2, on both the label and the value cells.
  EXPECT_EQ(cell(s, 11, 3).fill_color, "FFFFFF");
  EXPECT_EQ(cell(s, 12, 3).fill_color, "F2F2F2");
  EXPECT_EQ(cell(s, 12, 2).fill_color, "F2F2F2");
  EXPECT_EQ(cell(s, 11, 3).num_format, "#,##0");
  EXPECT_EQ(cell(s, 20, 3).value, "#3.25");
  EXPECT_EQ(cell(s, 20, 3).h_align, "center");
  // Two-level table: description 23, headers 24-25, empty row 26, body 27-28.
  EXPECT_EQ(cell(s, 23, 2).value, "Two levels");
  EXPECT_TRUE(s.merges.count("B23:E23"));
  // Adjacent equal top-level labels merge ("Applicants" over C:D), while a label standing alone
  // ("Admitted" in E) gets no merge.
  EXPECT_TRUE(s.merges.count("C24:D24"));
  EXPECT_FALSE(s.merges.count("E24:E24"));
  EXPECT_EQ(cell(s, 24, 3).value, "Applicants");
  EXPECT_EQ(cell(s, 24, 5).value, "Admitted");
  EXPECT_EQ(cell(s, 25, 4).value, "Female");
  // The empty row between the header levels and the body is centered and has no fill pattern.
  EXPECT_EQ(cell(s, 26, 3).value, "");
  EXPECT_EQ(cell(s, 26, 3).h_align, "center");
  EXPECT_EQ(cell(s, 26, 3).fill_pattern, "none");
  EXPECT_EQ(cell(s, 27, 2).value, "Overall");
  EXPECT_EQ(cell(s, 28, 4).value, "");
  EXPECT_EQ(cell(s, 28, 4).fill_color, "F2F2F2");
  EXPECT_EQ(cell(s, 28, 4).num_format, "General");
  // After a multi-level block one empty row: the error table's description on row 30.
  EXPECT_EQ(cell(s, 30, 2).value, "Error");
  EXPECT_TRUE(s.merges.count("B30:C30"));
  EXPECT_EQ(cell(s, 31, 3).value, "Detail");
  EXPECT_EQ(cell(s, 32, 2).value, "Could not prepare table");
  EXPECT_EQ(cell(s, 32, 3).value, "Something failed.");
  // Column widths are fixed: 40 for the label column B, 14 for every column from C through 56,
  // none beyond that, and none for column A.
  EXPECT_EQ(s.col_widths.at(2), 40);
  EXPECT_EQ(s.col_widths.at(3), 14);
  EXPECT_EQ(s.col_widths.at(56), 14);
  EXPECT_FALSE(s.col_widths.count(57));
  EXPECT_FALSE(s.col_widths.count(1));
}

// A tab with no tables lays out only three cells: the two title rows and the description. It sets
// no column widths, and its merges are those listed below.
TEST(ReportWorkbook, SheetWithoutTablesKeepsItsTitleBlock) {
  ReportTab tab;
  tab["tab_title"] = std::string("Graduate Completers");
  tab["tab_description"] = std::string("Text.");
  Report report;
  report["GR Completers Freqs"] = tab;
  SheetLayout layout = layout_report_sheet("GR Completers Freqs", tab);
  EXPECT_EQ(layout.cells.size(), 3u);
  EXPECT_FALSE(layout.column_widths);
  TempDir dir;
  write_report_workbook(report, dir.file("x.xlsx"));
  auto wb = inspect_xlsx(dir.file("x.xlsx"));
  EXPECT_EQ(wb.sheets[0].merges, (std::set<std::string>{"B1:D1", "B2:E2", "B4:G4"}));
}

TEST(ReportWorkbook, UnwritablePathGivesTheWriterMessage) {
  TempDir dir;
  Report report;
  report["meta"] = ReportTab{};
  // dir.file("") names the temporary directory itself, so the second path is a directory, not a
  // file.
  for (const std::string& path : {dir.file("missing/sub/r.xlsx"), dir.file("")}) {
    try {
      write_report_workbook(report, path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Failed to write Excel workbook to '" + path +
                                           "'. Verify the directory exists and the file is not "
                                           "currently open.");
      // The writer's message is expected to carry the underlying failure as a nested exception.
      bool nested = false;
      try {
        std::rethrow_if_nested(e);
      } catch (const std::exception&) {
        nested = true;
      }
      EXPECT_TRUE(nested) << "the underlying failure is kept as the cause";
    }
  }
}

TEST(ReportWorkbook, PlantedLinksAreNeverWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const std::string target = elsewhere.file("precious.txt");
  std::ofstream(target) << "keep me";
  const std::string path = dir.file("VORN_1_2024-25_ir_report.xlsx");
  // Links are planted at both the temporary name and the final name, each pointing outside the
  // directory.
  fs::create_symlink(target, path + ".tmp" + std::to_string(::getpid()));
  fs::create_symlink(target, path);
  Report report;
  report["meta"] = ReportTab{};
  write_report_workbook(report, path);
  EXPECT_EQ(testing::read_file(target), "keep me");
  // The final name must become a regular file and the target must keep its text. The link at the
  // temporary name stays in place, as the directory listing below shows.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_EQ(inspect_xlsx(path).sheets.size(), 1u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.file("")))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "VORN_1_2024-25_ir_report.xlsx",
                       "VORN_1_2024-25_ir_report.xlsx.tmp" + std::to_string(::getpid())}));
}

// A report of `sheets` tabs, each a table of `rows` rows of five numbers with many digits, so
// that each sheet's part is large and compresses poorly.
Report numeric_report(int sheets, int rows) {
  Report report;
  // A fixed seed with a linear congruential step makes every run produce the same numbers.
  uint64_t state = 12345;
  for (int s = 0; s < sheets; ++s) {
    ReportTable table;
    for (int c = 0; c < 5; ++c) table.col_labels.push_back({Value("c" + std::to_string(c))});
    table.cells.resize(5);
    for (int r = 0; r < rows; ++r) {
      table.row_labels.push_back(Value("r" + std::to_string(r)));
      for (auto& column : table.cells) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping the low bits and dividing by 1000 gives doubles with many digits, which keeps
        // the sheet parts large and hard to compress.
        column.push_back(Value(static_cast<double>(state >> 20) / 1000.0));
      }
    }
    ReportTab tab;
    tab["table"] = ReportItem{"Numbers", table};
    report["Tab " + std::to_string(s)] = tab;
  }
  return report;
}

// Writes `report` in a child process whose files may not grow past `limit` bytes and whose
// standard error goes to `err_file`; returns the text of the failure and its cause.
std::string write_under_file_size_limit(const Report& report, const std::string& path, rlim_t limit,
                                        const std::string& err_file) {
  // The report text goes to a separate scratch directory, so the caller's directory holds only
  // what the writer and standard error leave there.
  TempDir scratch;
  const std::string said = scratch.file("said.txt");
  // The file-size limit and the signal setting apply to the whole process, so they are set in a
  // child process to leave the test runner untouched.
  int status = testing::run_in_child([&] {
    int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit codes 2 and 3 mark setup failures, so that a status of 0 means the write attempt ran.
    if (err_fd < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) return 2;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
    std::string text = "no error";
    try {
      write_report_workbook(report, path);
    } catch (const std::runtime_error& e) {
      text = e.what();
      try {
        std::rethrow_if_nested(e);
      } catch (const std::exception& cause) {
        text += std::string("\n") + cause.what();
      }
    }
    std::ofstream(said) << text;
    return 0;
  });
  EXPECT_EQ(status, 0);
  return testing::read_file(said);
}

// A file-size limit reached part way through the workbook: the writer's message with the
// system's reason as its cause, nothing on the console, and no file left behind.
TEST(ReportWorkbook, FileSizeLimitPartWayThroughIsReportedAndLeavesNoFile) {
  TempDir dir;
  const std::string path = dir.file("r.xlsx");
  // Four thousand rows of five many-digit numbers exceed 64 KiB, so the limit is reached part way
  // through the write.
  std::string said =
      write_under_file_size_limit(numeric_report(1, 4000), path, 64 * 1024, dir.file("stderr.txt"));
  EXPECT_EQ(said, "Failed to write Excel workbook to '" + path +
                      "'. Verify the directory exists and the file is not currently open.\n"
                      "Cannot write " +
                      path + ": File too large");
  EXPECT_EQ(testing::read_file(dir.file("stderr.txt")), "");
  // Only stderr.txt may remain: neither the workbook nor a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1)
      << "only the captured standard error";
}

// A disk that fails part way through (full, over quota, failing): the writer's message with the
// cause, the workbook of an earlier run kept as it was, and no temporary file left.
TEST(ReportWorkbook, AFailingDiskKeepsTheEarlierWorkbook) {
  const Report report = numeric_report(12, 400);
  // Each pair is an errno and the number of bytes accepted before the disk fails; 0 fails on the
  // first write.
  const std::vector<std::pair<int, size_t>> faults = {
      {ENOSPC, 0}, {ENOSPC, 100 * 1024}, {EDQUOT, 200 * 1024}, {EIO, 100 * 1024}};
  for (const auto& [error, accepted] : faults) {
    SCOPED_TRACE(std::string(std::strerror(error)) + " after " + std::to_string(accepted));
    TempDir dir;
    const std::string path = dir.file("VORN_1_2024-25_ir_report.xlsx");
    // This first write, made without a fault, produces the earlier workbook that must survive.
    write_report_workbook(report, path);
    const std::string earlier = testing::read_file(path);
    std::string said = "no error";
    try {
      // The fault lasts only for this scope, so the reads below run on a normal disk.
      testing::FailingDisk disk(error, accepted);
      write_report_workbook(report, path);
    } catch (const std::runtime_error& e) {
      said = e.what();
      try {
        std::rethrow_if_nested(e);
      } catch (const std::exception& cause) {
        said += std::string("\n") + cause.what();
      }
    }
    EXPECT_EQ(said, "Failed to write Excel workbook to '" + path +
                        "'. Verify the directory exists and the file is not currently open.\n"
                        "Cannot write " +
                        path + ": " + std::strerror(error));
    EXPECT_TRUE(testing::read_file(path) == earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1)
        << "only the earlier workbook";
  }
}

TEST(ReportWorkbook, OverlongTextIsCutToTheCellLimit) {
  std::string notes(40000, 'x');
  // The result is 32766 'x' bytes followed by the two-byte character: 32767 characters in 32768
  // bytes. The expectations show the cut counts characters and keeps that character whole.
  notes.replace(32766, 2, "\xC3\xA9");  // a two-byte character across the limit
  ReportTab tab;
  // In the meta tab this single value is expected at row 5, column 3.
  tab["notes"] = ReportItem{"User Notes", one_level({"User Notes"}, {"  "}, {{Value(notes)}})};
  Report report;
  report["meta"] = tab;
  TempDir dir;
  write_report_workbook(report, dir.file("n.xlsx"));
  auto wb = inspect_xlsx(dir.file("n.xlsx"));
  const std::string& got = cell(wb.sheets[0], 5, 3).value;
  EXPECT_EQ(got.size(), 32768u);
  EXPECT_EQ(got.substr(32766), "\xC3\xA9");
}

// Every sheet prints landscape with the title rows and the row-label column on every page; a
// sheet of a few columns fits one page wide, a wide one prints at its size across pages.
TEST(ReportWorkbook, SheetsPrintLandscapeWithTitlesNarrowOnesOnePageWide) {
  ReportTab meta;
  meta["tab_title"] = std::string("Analysis Metadata");
  meta["version"] =
      ReportItem{"Version", one_level({Value("Version")}, {Value("  ")}, {{Value("1.0.10")}})};
  ReportTab data;
  data["tab_title"] = std::string("UG Admission Freqs");
  std::vector<Value> heads;
  std::vector<std::vector<Value>> counts;  // per column, its one row
  // Thirty data columns make the sheet wide enough that it is not fitted to one page.
  for (int c = 0; c < 30; ++c) {
    heads.emplace_back("code " + std::to_string(c));
    counts.push_back({Value(int64_t(c))});
  }
  data["wide"] = ReportItem{"Thirty columns", one_level({Value("count")}, heads, counts)};
  Report report;
  report["meta"] = meta;
  report["UG Admission Freqs"] = data;
  TempDir dir;
  std::string path = dir.file("p.xlsx");
  write_report_workbook(report, path);

  // The first part is the meta sheet, which fits one page wide; the second is the thirty-column
  // sheet.
  const std::vector<std::pair<const char*, bool>> fits = {{"xl/worksheets/sheet1.xml", true},
                                                          {"xl/worksheets/sheet2.xml", false}};
  for (const auto& [part, one_page_wide] : fits) {
    SCOPED_TRACE(part);
    std::string xml = testing::read_zip_entry(path, part);
    EXPECT_EQ(xml.find("<pageSetUpPr fitToPage=\"1\"/>") != std::string::npos, one_page_wide);
    std::smatch setup;
    ASSERT_TRUE(std::regex_search(xml, setup, std::regex("<pageSetup [^>]*/>")));
    EXPECT_NE(setup.str().find("orientation=\"landscape\""), std::string::npos) << setup.str();
    EXPECT_EQ(setup.str().find("fitToHeight=\"0\"") != std::string::npos, one_page_wide)
        << setup.str();
    // One page wide is the default of fitToWidth, so it is either absent or 1.
    EXPECT_EQ(setup.str().find("fitToWidth=\"") == std::string::npos ||
                  setup.str().find("fitToWidth=\"1\"") != std::string::npos,
              true)
        << setup.str();
  }
  std::string workbook = testing::read_zip_entry(path, "xl/workbook.xml");
  // Column B and rows 1-2 repeat on each page. A sheet name containing spaces is quoted in the
  // reference.
  EXPECT_NE(workbook.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                          "meta!$B:$B,meta!$1:$2</definedName>"),
            std::string::npos)
      << workbook;
  EXPECT_NE(workbook.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">"
                          "'UG Admission Freqs'!$B:$B,'UG Admission Freqs'!$1:$2</definedName>"),
            std::string::npos)
      << workbook;
}

// Each letter after a space, hyphen or digit is raised and the rest are lowered, so "2nd" becomes
// "2Nd".
TEST(ReportWorkbook, TitleCase) {
  EXPECT_EQ(detail::title_case("analysis METADATA"), "Analysis Metadata");
  EXPECT_EQ(detail::title_case("first-time, full-time"), "First-Time, Full-Time");
  EXPECT_EQ(detail::title_case("GR 2nd year"), "Gr 2Nd Year");
}

}  // namespace
}  // namespace vorn
