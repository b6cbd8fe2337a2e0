// How a run ends when its environment ends it: termination signals remove the temporary files
// and end the process by the same signal; a file-size limit fails the write, not the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <stdexcept>

#include "../support/child_process.hpp"
#include "driver/termination.hpp"
#include "io/file_writer.hpp"
#include "io/temp_files.hpp"
#include "run_program.hpp"

namespace vorn {
namespace {

using testing::list_folder;
using testing::read_file;
using testing::run_in_child;
using testing::TempDir;

// For each signal, a child process writes one finished file and two TempFiles that are never
// committed, then raises the signal. run_in_child reports death by a signal as 128 plus its
// number. Only the finished file may remain, with its content unchanged.
TEST(Termination, SignalsRemoveTemporaryFilesAndEndTheConventionalWay) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    int status = run_in_child([&] {
      install_termination_handling();
      write_file(dir / "review_file.json", "{\"done\": true}");
      TempFile csv(dir / "data.csv");
      csv.write("UNITID,academic_year\n1,");
      TempFile workbook(dir / "report.xlsx");
      workbook.write("PK half a workbook");
      ::raise(sig);
      return 0;
    });
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"review_file.json"});
    EXPECT_EQ(read_file(dir / "review_file.json"), "{\"done\": true}");
  }
}

// A signal already set to SIG_IGN before install_termination_handling stays ignored. The raise
// does nothing, the TempFile is committed and the child returns 0.
TEST(Termination, SignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  int status = run_in_child([&] {
    ::signal(SIGHUP, SIG_IGN);
    install_termination_handling();
    TempFile file(dir / "business.json");
    ::raise(SIGHUP);
    file.write("[]");
    file.commit();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"business.json"});
}

TEST(Termination, FileSizeLimitFailsTheWriteNotTheProcess) {
  TempDir dir;
  const std::string path = dir / "VORN_1_2024-25_data_aggregation.csv";
  int status = run_in_child([&] {
    install_termination_handling();
    // A 4096-byte file-size limit with a 10000-byte write must throw "Cannot write <path>: File
    // too large" rather than kill the child. The return codes 2, 3 and 4 tell the other outcomes
    // apart, and no partial file may be left.
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    try {
      write_file(path, std::string(10000, 'x'));
    } catch (const std::runtime_error& e) {
      return std::string(e.what()) == "Cannot write " + path + ": File too large" ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(status, 0) << "3: another message, 4: no error, 128 + " << SIGXFSZ << ": killed";
  EXPECT_TRUE(list_folder(dir.path()).empty());
}

}  // namespace
}  // namespace vorn
