// Outputs under faults of the environment. A review workbook that cannot be written must not
// cost the institution its submission file: the aggregation file is still written, then the run
// ends with the writer's message and its cause. A full disk, a file-size limit, a signal, a
// planted link or a second run in the same folder never leave a half-written file or a
// temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "../support/xlsx_inspect.hpp"
#include "driver/pipeline.hpp"
#include "io/temp_files.hpp"
#include "run_program.hpp"
#include "started_program.hpp"

namespace vorn {
namespace {

using testing::ProgramResult;
using testing::StartedProgram;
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
    // A run past the value checks writes its findings workbook all the same (with several
    // threads it is made while the outputs are written); no temporary file is left.
    const bool checked = *cohorts != '\0';
    EXPECT_EQ(r.out.find("Findings with cell locations: out/VORN_7_2022-23_findings.xlsx") !=
                  std::string::npos,
              checked)
        << r.out;
    EXPECT_EQ(std::filesystem::exists(dir / "out/VORN_7_2022-23_findings.xlsx"), checked);
    for (const auto& name : testing::list_folder(dir / "out"))
      EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

// --- Faults of the environment while the outputs are written ---

const std::vector<std::string> RUN_ARGS = {
    "--non-interactive", "--input", "in.xlsx", "--output-folder", "out",
    "--unitid",          "7",       "--year",  "2022-23"};
const std::string CSV_NAME = "VORN_7_2022-23_data_aggregation.csv";
const std::string XLSX_NAME = "VORN_7_2022-23_ir_report.xlsx";
const std::string FINDINGS_NAME = "VORN_7_2022-23_findings.xlsx";

// A sample workbook "in.xlsx" in `dir`, and the files of a complete run on it in `dir/ref`.
void prepare_run(const TempDir& dir, int students) {
  ProgramResult made = testing::run_program(
      make_sample_binary(),
      {"--year", "2022-23", "--out", dir / "in.xlsx", "--students", std::to_string(students)},
      dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> args = RUN_ARGS;
  args[4] = "ref";
  ProgramResult ref = testing::run_program(testing::run_vorn_binary(), args, dir.path());
  ASSERT_EQ(ref.status, 0) << ref.err;
}

std::vector<std::string> hidden_entries(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& name : testing::list_folder(folder))
    if (name.starts_with(".")) hidden.push_back(name);
  return hidden;
}

// Every output file in `dir/out` is whole: the same as the complete run's (the review
// workbook, which carries its analysis time, and the findings workbook, whose links name the
// input from its own folder, open with all their sheets).
void expect_whole_outputs(const TempDir& dir) {
  for (const auto& name : testing::list_folder(dir / "out")) {
    SCOPED_TRACE(name);
    if (name == XLSX_NAME || name == FINDINGS_NAME)
      EXPECT_EQ(testing::inspect_xlsx(dir / ("out/" + name)).sheets.size(),
                testing::inspect_xlsx(dir / ("ref/" + name)).sheets.size());
    else
      EXPECT_TRUE(testing::read_file(dir / ("out/" + name)) ==
                  testing::read_file(dir / ("ref/" + name)));
  }
}

TEST(OutputFailures, FileSizeLimitFailsBothOutputsAndBothAreReported) {
  TempDir dir;
  prepare_run(dir, 200);
  // Room for the check reports, not for the review workbook's parts or the aggregation file.
  StartedProgram run(testing::run_vorn_binary(), RUN_ARGS, dir.path(),
                     {.file_size_limit = 64 * 1024});
  ProgramResult r = run.finish();
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> log = testing::split_lines(r.err);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{
                "ERROR:vorn_scripts.main:Failed to write Excel workbook to 'out/" + XLSX_NAME +
                    "'. Verify the directory exists and the file is not currently open.",
                "ERROR:vorn_scripts.main:Cannot write out/" + XLSX_NAME + ": File too large",
                "ERROR:vorn_scripts.main:Cannot write out/" + CSV_NAME + ": File too large"}));
  EXPECT_EQ(r.err.find("[ERROR]"), std::string::npos) << "no raw library lines";
  // The findings workbook, small, fits under the limit and is written all the same.
  EXPECT_EQ(testing::list_folder(dir / "out"),
            (std::vector<std::string>{"VORN_7_2022-23_findings.xlsx", "business.json",
                                      "review_file.json"}));
  expect_whole_outputs(dir);
}

TEST(OutputFailures, PlantedLinksAtEveryOutputNameAreReplaced) {
  TempDir dir;
  prepare_run(dir, 200);
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "elsewhere");
  const std::vector<std::string> names = {CSV_NAME, XLSX_NAME, "business.json", "review_file.json"};
  for (const auto& name : names) {
    testing::write_text_file(dir / ("elsewhere/" + name), "keep me");
    std::filesystem::create_symlink(dir / ("elsewhere/" + name), dir / ("out/" + name));
  }
  ProgramResult r = testing::run_program(testing::run_vorn_binary(), RUN_ARGS, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& name : names) {
    EXPECT_EQ(testing::read_file(dir / ("elsewhere/" + name)), "keep me") << name;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / ("out/" + name))))
        << name;
  }
  expect_whole_outputs(dir);
}

TEST(OutputFailures, ConcurrentRunsIntoOneFolderEachLeaveWholeFiles) {
  TempDir dir;
  prepare_run(dir, 2000);
  std::vector<std::unique_ptr<StartedProgram>> runs;
  for (int i = 0; i < 3; ++i)
    runs.push_back(
        std::make_unique<StartedProgram>(testing::run_vorn_binary(), RUN_ARGS, dir.path()));
  for (auto& run : runs) {
    ProgramResult r = run->finish();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(testing::list_folder(dir / "out"),
            (std::vector<std::string>{CSV_NAME, FINDINGS_NAME, XLSX_NAME, "business.json",
                                      "review_file.json"}));
  expect_whole_outputs(dir);
}

// A run stopped at a confirmation: the check report already written stays whole; nothing else.
TEST(OutputFailures, SignalAtAConfirmationEndsTheRunTheConventionalWay) {
  TempDir dir;
  prepare_run(dir, 200);
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    std::filesystem::remove_all(dir / "out");
    StartedProgram run(testing::run_vorn_binary(), {}, dir.path(),
                       {.file_size_limit = std::nullopt, .stdin_pipe = true});
    run.send_input("7\n2022-23\nin.xlsx\nout\n");
    ASSERT_TRUE(run.wait_for("(yes/no): ")) << run.err();
    run.send(sig);
    ProgramResult r = run.finish();
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(testing::list_folder(dir / "out"), std::vector<std::string>{"review_file.json"});
    expect_whole_outputs(dir);
  }
}

// Runs ended by SIGTERM at moments along the way (or completed first): the conventional
// status, no temporary file, and every file present whole. The moments are log lines, and the
// first sight of a temporary entry in the output folder (the n-th one for later files).
TEST(OutputFailures, SignalDuringARunLeavesNoTemporaryFile) {
  TempDir dir;
  prepare_run(dir, 2000);
  const std::string moments[] = {"Running business rules...",
                                 "Applying final recodes and presentation rules...",
                                 "Pipeline completed successfully.",
                                 "temporary entry 1",
                                 "temporary entry 2",
                                 "temporary entry 3",
                                 "temporary entry 4"};
  for (const std::string& moment : moments) {
    SCOPED_TRACE(moment);
    std::filesystem::remove_all(dir / "out");
    StartedProgram run(testing::run_vorn_binary(), RUN_ARGS, dir.path());
    if (moment.starts_with("temporary entry ")) {
      size_t wanted = std::stoul(moment.substr(16));
      std::set<std::string> seen;
      run.wait_until([&] {
        for (const auto& name : hidden_entries(dir / "out")) seen.insert(name);
        return seen.size() >= wanted;
      });
    } else {
      run.wait_for(moment, true);
    }
    run.send(SIGTERM);
    ProgramResult r = run.finish();
    EXPECT_TRUE(r.status == 128 + SIGTERM || r.status == 0) << r.status << r.err;
    EXPECT_EQ(hidden_entries(dir / "out"), std::vector<std::string>{});
    expect_whole_outputs(dir);
  }
}

// Writes that fail as on a full disk (through the file writer's write call), in a run of the
// no-data branch: each file that cannot be written is reported with its cause, the other one
// is still written, and no temporary file stays.
// The count is shared by the threads that write the outputs at once.
size_t calls_before_full = 0;
std::atomic<size_t> write_calls = 0;
bool fail_once = false;

ssize_t disk_full_write(int fd, const void* data, size_t size) {
  const size_t call = ++write_calls;
  bool fails = fail_once ? call == calls_before_full + 1 : call > calls_before_full;
  if (fails) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

TEST(OutputFailures, DiskFullWhileWritingTheOutputs) {
  TempDir dir;
  ProgramResult made = testing::run_program(
      make_sample_binary(), {"--year", "2022-23", "--out", dir / "in.xlsx", "--cohorts", ""},
      dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string out = dir / "out";
  const std::string workbook_failed =
      "ERROR:vorn_scripts.main:Failed to write Excel workbook to '" + out + "/" + XLSX_NAME +
      "'. Verify the directory exists and the file is not currently open.";
  const std::string workbook_cause =
      "ERROR:vorn_scripts.main:Cannot write " + out + "/" + XLSX_NAME + ": No space left on device";
  const std::string csv_cause =
      "ERROR:vorn_scripts.main:Cannot write " + out + "/" + CSV_NAME + ": No space left on device";
  struct Case {
    const char* name;
    size_t calls_before_full;
    bool fail_once;
    std::vector<std::string> log_tail;
    std::vector<std::string> files;
    size_t threads;
  };
  // With two threads the aggregation file is written beside the workbook (so which file meets
  // the first write is open), but both failures are reported in the one-thread order.
  const Case cases[] = {
      {"disk full from the start", 0, false, {workbook_failed, workbook_cause, csv_cause}, {}, 1},
      {"disk full after the workbook", 1, false, {csv_cause}, {XLSX_NAME}, 1},
      {"workbook only", 0, true, {workbook_failed, workbook_cause}, {CSV_NAME}, 1},
      {"disk full, two threads", 0, false, {workbook_failed, workbook_cause, csv_cause}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    RunContext ctx;
    ctx.params = {"7", "2022-23", dir / "in.xlsx", out, false};
    ctx.params.threads = c.threads;
    std::istringstream in;
    std::ostringstream console;
    ctx.in = &in;
    ctx.out = &console;
    calls_before_full = c.calls_before_full;
    fail_once = c.fail_once;
    write_calls = 0;
    WriteCall before = detail::set_write_call(disk_full_write);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    int status = run_pipeline(ctx);
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> log = testing::split_lines(::testing::internal::GetCapturedStderr());
    detail::set_write_call(before);
    EXPECT_EQ(status, 1);
    ASSERT_GE(log.size(), c.log_tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - c.log_tail.size(), log.end()), c.log_tail);
    EXPECT_EQ(testing::list_folder(out), c.files);
  }
}

}  // namespace
}  // namespace vorn
