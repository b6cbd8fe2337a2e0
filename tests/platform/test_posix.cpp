// The POSIX side of the platform layer: the steps behind temporary files, file identity and
// status, holding the termination signals, and what the program learns from the system.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "../driver/run_program.hpp"
#include "platform/files.hpp"
#include "platform/line_end.hpp"
#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace vorn {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_text_file;

// A null new set only reads the thread's current mask; the SIG_SETMASK argument is then ignored.
bool _sigterm_held() {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1;
}

TEST(Platform, NameStartsAfterTheLastSlash) {
  // The last slash sits at index 14, so the name starts at 15; a trailing slash gives the whole
  // length, an empty name.
  EXPECT_EQ(name_start("/usr/local/bin/run_vorn"), 15u);
  EXPECT_EQ(name_start("run_vorn"), 0u);
  EXPECT_EQ(name_start("out/"), 4u);
  // A backslash is an ordinary character of a POSIX name.
  EXPECT_EQ(name_start("dir/a\\b.csv"), 4u);
}

TEST(Platform, ProgramNameDropsTheFolderOnly) {
  EXPECT_EQ(program_name("/usr/bin/run_vorn"), "run_vorn");
  // Only the folder part is dropped; the extension stays.
  EXPECT_EQ(program_name("./run_vorn.exe"), "run_vorn.exe");
  EXPECT_EQ(program_name("run_vorn"), "run_vorn");
}

TEST(Platform, LinesEndWithLineFeed) {
  EXPECT_STREQ(NATIVE_LINE_END, "\n");
}

TEST(Platform, UtcTimeOfKnownMoments) {
  std::tm start = utc_time(0);
  EXPECT_EQ(start.tm_year, 70);
  EXPECT_EQ(start.tm_mon, 0);
  EXPECT_EQ(start.tm_mday, 1);
  EXPECT_EQ(start.tm_hour, 0);
  // tm_mon 1 is February and tm_year 100 is 2000, so the leap day itself must decode.
  std::tm later = utc_time(951782400 + 3661);  // 2000-02-29 01:01:01 UTC
  EXPECT_EQ(later.tm_year, 100);
  EXPECT_EQ(later.tm_mon, 1);
  EXPECT_EQ(later.tm_mday, 29);
  EXPECT_EQ(later.tm_hour, 1);
  EXPECT_EQ(later.tm_min, 1);
  EXPECT_EQ(later.tm_sec, 1);
}

TEST(Platform, UniqueFilesGetFreshNamesAndPlainPermissions) {
  TempDir dir;
  // The XXXXXX tail is the template create_unique_file fills in place; both calls start from the
  // same template.
  std::string first = dir / ".out.csv.XXXXXX";
  std::string second = first;
  int a = create_unique_file(first);
  int b = create_unique_file(second);
  ASSERT_GE(a, 0) << std::strerror(errno);
  ASSERT_GE(b, 0) << std::strerror(errno);
  EXPECT_NE(first, second);
  // Same length: only the template characters were replaced.
  EXPECT_EQ(first.size(), (dir / ".out.csv.XXXXXX").size());
  EXPECT_EQ(first.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(give_plain_permissions(a), 0);
  struct stat st;
  ASSERT_EQ(::fstat(a, &st), 0);
  // umask can only be read by setting it, so the old value is restored at once; with umask 022 the
  // expected mode is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(write_to_file(a, "abc", 3), 3);
  EXPECT_EQ(flush_to_disk(a), 0);
  EXPECT_EQ(close_file(a), 0);
  EXPECT_EQ(close_file(b), 0);
  EXPECT_EQ(read_file(first), "abc");
  // The second file is only closed, never written, and removing it must leave no entry behind.
  remove_entry(second.c_str());
  EXPECT_NE(::access(second.c_str(), F_OK), 0);
}

TEST(Platform, MovingIntoPlaceReplacesALinkNotItsTarget) {
  TempDir dir;
  write_text_file(dir / "target", "kept");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "final").c_str()), 0);
  write_text_file(dir / "new", "new content");
  // The link itself must be replaced: its target keeps "kept" and lstat shows "final" as a regular
  // file.
  EXPECT_EQ(move_into_place(dir / "new", dir / "final"), 0);
  EXPECT_EQ(read_file(dir / "target"), "kept");
  EXPECT_EQ(read_file(dir / "final"), "new content");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "final").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A missing source comes back as the error number itself, not as -1 with errno.
  EXPECT_EQ(move_into_place(dir / "missing", dir / "final"), ENOENT);
}

TEST(Platform, SameFileHoweverSpelt) {
  TempDir dir;
  write_text_file(dir / "a.xlsx", "a");
  write_text_file(dir / "b.xlsx", "a");
  ASSERT_EQ(::symlink((dir / "a.xlsx").c_str(), (dir / "link.xlsx").c_str()), 0);
  // This spelling climbs to the parent and back down through the folder's own name, so the paths
  // match by identity, not by text.
  EXPECT_TRUE(
      same_file(dir / "a.xlsx",
                dir.path() + "/./../" + dir.path().substr(dir.path().rfind('/') + 1) + "/a.xlsx"));
  EXPECT_TRUE(same_file(dir / "a.xlsx", dir / "link.xlsx"));
  // Equal contents in two files do not make them the same file.
  EXPECT_FALSE(same_file(dir / "a.xlsx", dir / "b.xlsx"));
  // A missing path gives false rather than an error.
  EXPECT_FALSE(same_file(dir / "a.xlsx", dir / "missing.xlsx"));
}

TEST(Platform, StatusTellsKindSizeAndTime) {
  TempDir dir;
  write_text_file(dir / "data.bin", "12345");
  FileStatus file;
  ASSERT_EQ(status_of(dir / "data.bin", file), 0);
  EXPECT_TRUE(file.regular);
  EXPECT_FALSE(file.folder);
  EXPECT_EQ(file.size, 5);
  FileStatus folder;
  ASSERT_EQ(status_of(dir.path(), folder), 0);
  EXPECT_TRUE(folder.folder);
  EXPECT_FALSE(folder.regular);
  FileStatus missing;
  // status_of reports failure as -1 and sets errno, unlike move_into_place.
  EXPECT_EQ(status_of(dir / "missing", missing), -1);
  EXPECT_EQ(errno, ENOENT);

  int fd = open_for_reading(dir / "data.bin");
  ASSERT_GE(fd, 0) << std::strerror(errno);
  FileStatus opened;
  ASSERT_EQ(status_of(fd, opened), 0);
  EXPECT_EQ(opened.size, 5);
  // The descriptor overload must report the same modification time, down to nanoseconds.
  EXPECT_EQ(opened.modified.tv_sec, file.modified.tv_sec);
  EXPECT_EQ(opened.modified.tv_nsec, file.modified.tv_nsec);
  make_blocking(fd);
  std::FILE* stream = stream_of(fd);
  ASSERT_NE(stream, nullptr);
  // Six bytes so the five read still leave a terminating zero for EXPECT_STREQ.
  char text[6] = {};
  EXPECT_EQ(std::fread(text, 1, 5, stream), 5u);
  EXPECT_STREQ(text, "12345");
  std::fclose(stream);
}

TEST(Platform, FolderAccessProblemNamesTheReason) {
  TempDir dir;
  // An empty string means the folder has no problem.
  EXPECT_EQ(folder_access_problem(dir.path()), "");
  EXPECT_EQ(folder_access_problem(dir / "missing"), std::strerror(ENOENT));
}

TEST(Platform, TerminationSignalsHeldWhileAnyHoldLives) {
  // The thread must start without SIGTERM held, or the last check could not tell that the holds
  // were released.
  ASSERT_FALSE(_sigterm_held());
  {
    TerminationSignalsHeld outer;
    EXPECT_TRUE(_sigterm_held());
    {
      // When this inner hold ends, SIGTERM must stay held for as long as the outer one lives.
      TerminationSignalsHeld inner;
      EXPECT_TRUE(_sigterm_held());
    }
    EXPECT_TRUE(_sigterm_held());
  }
  EXPECT_FALSE(_sigterm_held());
  EXPECT_TRUE(RENAME_WAITED_FOR_BY_HANDLER);
}

}  // namespace
}  // namespace vorn
