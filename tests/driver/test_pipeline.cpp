/*
 * Tests how run_pipeline starts a run and how it ends, using a fixture that builds a RunContext
 * around a fresh temporary folder, an input file that exists, string streams for prompts and
 * answers, an opener that returns an empty workbook, and stages that do nothing. Each test edits
 * fields of ctx and calls run(), which captures stderr as log lines and returns the status.
 * Orderly stops must give status 1 and exactly one ERROR line after the starting line, while other
 * exceptions must escape. One fixture serves every step of a test, so later steps see the folders
 * and stream state left by earlier ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "core/errors.hpp"
#include "driver/output_files.hpp"
#include "driver/pipeline.hpp"
#include "run_program.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::split_lines;
using testing::TempDir;

// Every run logs this prefix first; the tests append the parameter part in brackets.
const std::string START = "INFO:vorn_scripts.main:Starting VORN pipeline";

// A workbook that holds nothing; the steps under test never read it.
class EmptyWorkbook : public Workbook {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Table read_table(std::string_view, const BlockSpec&) override { return {}; }
  Value read_cell(std::string_view, std::string_view) override { return {}; }

 private:
  // This list stays empty, so sheet_names always returns an empty list.
  std::vector<std::string> names_;
};

// The path is ignored. Tests that need a real open failure put Workbook::open in its place.
std::unique_ptr<Workbook> open_empty(const std::string&) {
  return std::make_unique<EmptyWorkbook>();
}

struct Outcome {
  // run overwrites this with run_pipeline's return value whenever it returns normally.
  int status = -1;
  std::vector<std::string> log;
};

// A run over an existing input file in a fresh folder, with the given stages.
class DriverPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    input = dir / "input.xlsx";
    // The file only has to exist for the default opener. WorkbookThatCannotBeOpenedStops
    // overwrites it with plain text for Workbook::open.
    testing::write_text_file(input, "PK\x03\x04 rest of a zip archive");
    // Positional fields: UNITID, academic year, input path, output folder and interactive = false.
    // The folder "out" does not exist yet, so tests can check whether the pipeline created it.
    ctx.params = {"100654", "2019-20", input, dir / "out", false};
    // The streams are members of the fixture and are handed over by pointer, so they stay alive
    // across every run within a test.
    ctx.in = &in;
    ctx.out = &out;
    ctx.open_workbook = open_empty;
    // With no stages, a run that passes the start-up checks ends with status 0 and only the
    // starting line.
    ctx.stages = [](RunContext&) {};
  }

  Outcome run() {
    ::testing::internal::CaptureStderr();
    Outcome o;
    // If run_pipeline throws, the stderr capture is ended before rethrowing, so it does not stay
    // open into the next run or test.
    try {
      o.status = run_pipeline(ctx);
    } catch (...) {
      ::testing::internal::GetCapturedStderr();
      throw;
    }
    // One entry per line, so tests can count the lines logged.
    o.log = split_lines(::testing::internal::GetCapturedStderr());
    return o;
  }

  TempDir dir;
  std::string input;
  std::istringstream in;
  std::ostringstream out;
  RunContext ctx;
};

TEST_F(DriverPipeline, CompletesAndKeepsTheInputFileName) {
  // The "./" step in the path must not reach input_file_name, which keeps only the last part of
  // the path.
  ctx.params.input_path = dir / "./input.xlsx";
  Outcome o = run();
  EXPECT_EQ(o.status, 0);
  ASSERT_EQ(o.log.size(), 1u);
  EXPECT_EQ(o.log[0], START + " (UNITID=100654, AY=2019-20, output_folder=" + dir.path() + "/out)");
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  EXPECT_EQ(ctx.input_file_name, "input.xlsx");
  EXPECT_NE(ctx.workbook, nullptr);
}

// The output folder, even one three levels deep, is made before the input is checked. Nothing is
// written into it when the input is missing.
TEST_F(DriverPipeline, MissingInputCreatesTheFolderAndStopsWithOneError) {
  ctx.params.input_path = dir / "absent.xlsx";
  ctx.params.output_folder = dir / "a/b/c";
  Outcome o = run();
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.log.size(), 2u);
  EXPECT_EQ(o.log[1],
            "ERROR:vorn_scripts.main:Input file not found: " + dir.path() + "/absent.xlsx");
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(testing::list_folder(dir / "a/b/c").empty());
}

TEST_F(DriverPipeline, WorkbookThatCannotBeOpenedStops) {
  ctx.open_workbook = Workbook::open;
  testing::write_text_file(input, "plain text");
  Outcome o = run();
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.log.size(), 2u);
  EXPECT_EQ(
      o.log[1],
      "ERROR:vorn_scripts.main:Failed to load workbook: the file is a text file (such as CSV), "
      "not an Excel workbook: save it as an Excel Workbook (.xlsx) and run again");

  // A folder exists but is no workbook either.
  ctx.params.input_path = dir / "out";
  // A folder passes the existence check but cannot be opened. Only the message prefix is checked,
  // since the reason depends on the opener.
  o = run();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.log.back().starts_with("ERROR:vorn_scripts.main:Failed to load workbook: "))
      << o.log.back();

  // A WorkbookError from the opener appears after "Failed to load workbook: " with its own text.
  ctx.open_workbook = [](const std::string&) -> std::unique_ptr<Workbook> {
    throw WorkbookError("missing workbook part");
  };
  ctx.params.input_path = input;
  o = run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.log.back(), "ERROR:vorn_scripts.main:Failed to load workbook: missing workbook part");
}

// The output folder must not exist afterwards, which shows that names are checked before the
// folder is made; a missing input, by contrast, comes after folder creation.
TEST_F(DriverPipeline, UnsafeNamePartsAreRefusedBeforeAnythingIsWritten) {
  const std::string refused[] = {"a/b",
                                 ".",
                                 "..",
                                 "/",
                                 "../x",
                                 "a\\b",
                                 "C:",
                                 "CON",
                                 "nul.txt",
                                 "LPT1",
                                 std::string("x\0y", 3)};
  for (const auto& value : refused) {
    // Each refused value is tried once as the UNITID and once as the year, with the other field
    // valid, so the error line shows which field was refused.
    for (bool is_unitid : {true, false}) {
      ctx.params.unitid = is_unitid ? value : "1";
      ctx.params.academic_year = is_unitid ? "2019-20" : value;
      Outcome o = run();
      EXPECT_EQ(o.status, 1) << value;
      ASSERT_EQ(o.log.size(), 2u) << value;
      EXPECT_TRUE(o.log[1].starts_with(is_unitid
                                           ? "ERROR:vorn_scripts.main:Invalid UNITID for output"
                                           : "ERROR:vorn_scripts.main:Invalid academic year"))
          << o.log[1];
      EXPECT_FALSE(fs::exists(dir / "out")) << value;
    }
  }
  // After the loop the year is still "x\0y". The error shows its NUL as the two characters
  // backslash and zero, inside quotes.
  EXPECT_NE(run().log[1].find("'x\\0y'"), std::string::npos);
}

TEST_F(DriverPipeline, OtherCharactersStayAllowedInNameParts) {
  // These values pass, and output_file_name joins them as VORN_<unitid>_<year>_<suffix>. For
  // example, "a b" gives "VORN_a b_a b_ir_report.xlsx".
  for (std::string value : {"a b", "...", "x.y", "-", "ü 1", "{year}", "CONSOLE"}) {
    ctx.params.unitid = value;
    ctx.params.academic_year = value;
    EXPECT_EQ(run().status, 0) << value;
    EXPECT_EQ(output_file_name(ctx, "ir_report.xlsx"),
              "VORN_" + value + "_" + value + "_ir_report.xlsx");
  }
}

TEST_F(DriverPipeline, OutputFolderThatCannotBeMadeStopsWithOneError) {
  // A plain file named "file" makes both the folder "file" and the folder "file/sub" impossible to
  // create.
  testing::write_text_file(dir / "file", "x");
  const std::pair<std::string, std::string> cases[] = {
      {"", "Output folder cannot be created: the path is empty"},
      {dir / "file", "Output folder cannot be created: " + dir.path() + "/file (Not a directory)"},
      {dir / "file/sub",
       "Output folder cannot be created: " + dir.path() + "/file/sub (Not a directory)"},
      {std::string("o\0x", 3), "Output folder cannot be created: o\\0x (the path holds a NUL"},
  };
  for (const auto& [folder, message] : cases) {
    ctx.params.output_folder = folder;
    Outcome o = run();
    EXPECT_EQ(o.status, 1) << folder;
    ASSERT_EQ(o.log.size(), 2u) << folder;
    // The messages are matched as prefixes, since the NUL case's text continues past what is shown
    // here.
    EXPECT_TRUE(o.log[1].starts_with("ERROR:vorn_scripts.main:" + message)) << o.log[1];
  }
}

TEST_F(DriverPipeline, StagesStopInOrderlyWays) {
  // A check's error kind caught at its call site: one ERROR line with its message, status 1.
  ctx.stages = [](RunContext&) {
    // stop_on turns the given error kind into one ERROR line with the error's message and status
    // 1.
    stop_on<ValidationError>([] { throw ValidationError("We have encountered errors."); });
  };
  Outcome o = run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.log.back(), "ERROR:vorn_scripts.main:We have encountered errors.");

  // Results pass through stop_on unchanged.
  ctx.stages = [](RunContext& c) { c.input_file_name = stop_on<LogicError>([] { return "{}"; }); };
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(ctx.input_file_name, "{}");

  // The interactive user says no: status 0.
  ctx.params.interactive = true;
  // Leading and trailing spaces and the letter case of the answer do not matter. " (yes/no): " is
  // appended to the question.
  in.str("  No \n");
  ctx.stages = [](RunContext& c) { continue_or_stop(c, "Proceed?"); };
  o = run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.log.back(), "INFO:vorn_scripts.main:Process terminated by user.");
  EXPECT_EQ(out.str(), "Proceed? (yes/no): ");

  // Any other answer continues; a non-interactive run never asks.
  in.clear();
  in.str("n\n");
  ctx.stages = [](RunContext& c) {
    continue_or_stop(c, "Proceed?");
    c.input_file_name = "went on";
  };
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(ctx.input_file_name, "went on");
}

TEST_F(DriverPipeline, UnexpectedFailuresAreNotCaught) {
  // Exceptions that neither stop_on nor the pipeline handles pass out of run_pipeline, and run
  // rethrows them.
  ctx.stages = [](RunContext&) {
    throw std::runtime_error("Could not find 'Template_UGAdm_1920' in the data template.");
  };
  EXPECT_THROW(run(), std::runtime_error);
  // A LogicError outside its call site is unexpected too.
  ctx.stages = [](RunContext&) { throw LogicError("rules"); };
  EXPECT_THROW(run(), LogicError);
}

TEST_F(DriverPipeline, RunningOutOfMemoryStopsWithOneLine) {
  // A std::bad_alloc from any stage becomes one ERROR line with status 1 instead of escaping.
  ctx.stages = [](RunContext&) { throw std::bad_alloc(); };
  Outcome o = run();
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.log.size(), 2u);
  EXPECT_EQ(o.log[1],
            "ERROR:vorn_scripts.main:Out of memory: the workbook is too large for the memory "
            "available.");
}

TEST_F(DriverPipeline, OutputFilesAreWrittenWholeOrStopTheRun) {
  // RULES_SUMMARY goes to business.json in the output folder, and output_path joins the folder and
  // a file name with "/".
  ctx.stages = [](RunContext& c) { write_output(c, RULES_SUMMARY, "[]"); };
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(testing::read_file(dir / "out/business.json"), "[]");
  EXPECT_EQ(output_path(ctx, "x.csv"), dir.path() + "/out/x.csv");

  ctx.stages = [](RunContext& c) {
    // The name holds subfolders that do not exist, so the write fails. The folder afterwards holds
    // only business.json from the first run, so no partial file is left.
    constexpr OutputFile NOWHERE = {"no/such/folder.json", false, "report"};
    write_output(c, NOWHERE, "[]");
  };
  Outcome o = run();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.log.back().starts_with("ERROR:vorn_scripts.main:Cannot write " + dir.path() +
                                       "/out/no/such/folder.json"))
      << o.log.back();
  EXPECT_EQ(testing::list_folder(dir / "out"), std::vector<std::string>{"business.json"});
}

}  // namespace
}  // namespace vorn
