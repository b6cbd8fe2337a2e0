// Whole-file writes: what ends under the final name, what a planted link gets, and what a
// failing disk leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "../driver/run_program.hpp"
#include "../support/failing_disk.hpp"
#include "io/file_writer.hpp"
#include "io/temp_files.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::FailingDisk;
using testing::list_folder;
using testing::read_file;
using testing::TempDir;
using testing::write_text_file;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

mode_t created_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

TEST(FileWriter, WritesAWholeFileWithTheUsualPermissionsAndNothingElse) {
  TempDir dir;
  const std::string path = dir / "business.json";
  write_file(path, "[]");
  EXPECT_EQ(read_file(path), "[]");
  EXPECT_EQ(mode_of(path) & 07777, created_file_mode());
  // Replacing an earlier, longer file leaves only the new content.
  write_file(path, std::string(100000, 'x'));
  write_file(path, "");
  EXPECT_EQ(read_file(path), "");
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"business.json"});
}

// Another user of a shared folder plants links where the writer used to put its temporary
// file (the final name plus ".tmp" and the process id) and at the final name itself.
TEST(FileWriter, PlantedLinksAreNeverWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const std::string target = elsewhere / "precious.txt";
  write_text_file(target, "keep me");
  fs::create_directory(dir / "out");
  const std::string path = dir / "out/review_file.json";
  const std::string old_temp = path + ".tmp" + std::to_string(::getpid());
  fs::create_symlink(target, old_temp);
  fs::create_symlink(target, path);

  write_file(path, "new content");
  EXPECT_EQ(read_file(target), "keep me");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the link at the final name "
                                                                "is replaced by the file";
  EXPECT_EQ(read_file(path), "new content");
  EXPECT_TRUE(fs::is_symlink(old_temp)) << "the planted link is left alone, never used";
  EXPECT_EQ(list_folder(dir / "out"),
            (std::vector<std::string>{"review_file.json", fs::path(old_temp).filename()}));

  // A dangling link, and a link to a folder, at the final name: replaced as well.
  fs::remove(path);
  fs::create_symlink(elsewhere / "not_there", path);
  write_file(path, "a");
  EXPECT_FALSE(fs::exists(elsewhere / "not_there"));
  EXPECT_EQ(read_file(path), "a");
  fs::remove(path);
  fs::create_symlink(elsewhere.path(), path);
  write_file(path, "b");
  EXPECT_EQ(list_folder(elsewhere.path()), std::vector<std::string>{"precious.txt"});
  EXPECT_EQ(read_file(path), "b");
}

TEST(FileWriter, TemporaryFilesHaveUnpredictableHiddenNamesBesideTheFinalName) {
  TempDir dir;
  const std::string path = dir / "VORN_1_2024-25_data_aggregation.csv";
  TempFile first(path);
  TempFile second(path);
  EXPECT_NE(first.path(), second.path());
  for (const TempFile* file : {&first, &second}) {
    fs::path temp = file->path();
    EXPECT_EQ(temp.parent_path(), fs::path(dir.path()));
    EXPECT_TRUE(temp.filename().string().starts_with(".VORN_1_2024-25_data_aggregation.csv."))
        << temp;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp)));
  }
  first.write("one");
  first.commit();
  EXPECT_EQ(read_file(path), "one");
  EXPECT_FALSE(fs::exists(first.path()));

  // A final name as long as a folder entry may be still gets a temporary file beside it.
  const std::string longest = dir / std::string(255, 'n');
  write_file(longest, "x");
  EXPECT_EQ(read_file(longest), "x");
}

// Every write ends in an error with the path and the system's reason, the earlier file (or no
// file) under the final name, and no temporary file.
struct WriteFault {
  const char* name;
  int error;
  size_t accepted;  // bytes the disk takes before the error
};

TEST(FileWriter, FailedWritesLeaveNothingHalfWritten) {
  const WriteFault faults[] = {
      {"disk full at once", ENOSPC, 0}, {"disk full half way", ENOSPC, 5000},
      {"file size limit", EFBIG, 4096}, {"quota", EDQUOT, 1},
      {"device error", EIO, 9999},
  };
  const std::string content(10000, 'c');
  for (const WriteFault& fault : faults) {
    for (bool earlier_file : {false, true}) {
      SCOPED_TRACE(std::string(fault.name) + (earlier_file ? ", earlier file" : ", new file"));
      TempDir dir;
      const std::string path = dir / "data.csv";
      if (earlier_file) write_text_file(path, "earlier");
      try {
        FailingDisk disk(fault.error, fault.accepted);
        write_file(path, content);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write " + path + ": " + std::strerror(fault.error));
      }
      if (earlier_file) {
        EXPECT_EQ(read_file(path), "earlier");
        EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"data.csv"});
      } else {
        EXPECT_TRUE(list_folder(dir.path()).empty());
      }
    }
  }
}

TEST(FileWriter, PlacesThatCannotHoldTheFileAreReportedWithTheReason) {
  TempDir dir;
  fs::create_directory(dir / "a_folder");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing/x.json", "No such file or directory"},
      {dir / "a_folder", "Is a directory"},
      {dir / "a_folder/", "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      write_file(path, "x");
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": " + reason);
    }
  }
  EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"a_folder"});
  EXPECT_TRUE(list_folder(dir / "a_folder").empty());
}

// A file flushed ahead of its rename (written while other work goes on) takes its final name
// only at commit; dropped before that, it leaves nothing and the earlier file stays.
TEST(FileWriter, FlushedTemporaryFileTakesItsNameOnlyAtCommit) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    TempDir dir;
    const std::string path = dir / "data.csv";
    write_text_file(path, "earlier");
    {
      TempFile file(path);
      file.write("new");
      file.sync();
      file.sync();
      EXPECT_EQ(read_file(path), "earlier");
      EXPECT_EQ(read_file(file.path()), "new");
      if (commit) file.commit();
    }
    EXPECT_EQ(read_file(path), commit ? "new" : "earlier");
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"data.csv"});
  }
}

}  // namespace
}  // namespace vorn
