#include "io/temp_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vorn {
namespace {

// More temporary entries than this alive at once would be a fault of the program.
constexpr int RECORD_SLOTS = 16;
// "." + name + ".XXXXXX" must stay within the longest name a folder entry may have.
constexpr size_t MAX_NAME_STEM = NAME_MAX - 8;

// The paths a signal handler removes. Each slot points at the path text of a live TempFile or
// TempFolder; the text stays unchanged until the slot is cleared.
std::atomic<const char*> recorded_files[RECORD_SLOTS];
std::atomic<const char*> recorded_folders[RECORD_SLOTS];
static_assert(std::atomic<const char*>::is_always_lock_free);

WriteCall write_call = ::write;

// Holds back the termination signals for its lifetime, so that creating or renaming an entry
// and recording or forgetting it happen as one step for a signal handler.
class SignalHold {
 public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : TERMINATION_SIGNALS) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalHold() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t before_;
};

int record(std::atomic<const char*>* slots, const char* path) {
  for (int i = 0; i < RECORD_SLOTS; ++i) {
    const char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;
}

void forget(std::atomic<const char*>* slots, int slot) {
  if (slot >= 0) slots[slot].store(nullptr);
}

[[noreturn]] void fail_for(const std::string& final_path, int code) {
  throw std::system_error(code, std::generic_category(), "Cannot write " + final_path);
}

// "<folder>/.<name>.XXXXXX" for the final path "<folder>/<name>"; a hidden name, so that a
// temporary entry is never taken for an output.
std::string temp_pattern(const std::string& final_path) {
  size_t slash = final_path.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  if (name_at == final_path.size()) fail_for(final_path, EISDIR);
  std::string stem = final_path.substr(name_at, MAX_NAME_STEM);
  return final_path.substr(0, name_at) + "." + stem + ".XXXXXX";
}

// Files get the permissions a plain creation would give them, not mkstemp's owner-only ones.
mode_t file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void remove_temporary_files() noexcept {
  for (auto& slot : recorded_files)
    if (const char* path = slot.load()) ::unlink(path);
  for (auto& slot : recorded_folders)
    if (const char* path = slot.load()) ::rmdir(path);
}

WriteCall set_write_call(WriteCall call) {
  return std::exchange(write_call, call);
}

TempFile::TempFile(std::string final_path) : final_path_(std::move(final_path)) {
  std::string pattern = temp_pattern(final_path_);
  SignalHold hold;
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail(errno);
  path_ = std::move(pattern);
  fd_ = fd;
  slot_ = record(recorded_files, path_.c_str());
  int code = slot_ < 0 ? EMFILE : ::fchmod(fd_, file_mode()) != 0 ? errno : 0;
  if (code != 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
    forget(recorded_files, slot_);
    fail(code);
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (slot_ < 0) return;
  SignalHold hold;
  ::unlink(path_.c_str());
  forget(recorded_files, slot_);
}

void TempFile::fail(int code) const {
  fail_for(final_path_, code);
}

void TempFile::write(std::string_view data) {
  // Writes go out in blocks well below the largest single write the system takes.
  constexpr size_t BLOCK = size_t{1} << 30;
  while (!data.empty()) {
    ssize_t n = write_call(fd_, data.data(), std::min(data.size(), BLOCK));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void TempFile::commit() {
  // The content reaches the disk before the name: after a crash the final name holds either
  // the earlier file or the whole new one. fsync also reports write errors the system deferred.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
  SignalHold hold;
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) fail(errno);
  forget(recorded_files, std::exchange(slot_, -1));
}

TempFolder::TempFolder(const std::string& final_path) {
  std::string pattern = temp_pattern(final_path);
  SignalHold hold;
  if (::mkdtemp(pattern.data()) == nullptr) fail_for(final_path, errno);
  folder_ = std::move(pattern);
  file_ = folder_ + "/content";
  folder_slot_ = record(recorded_folders, folder_.c_str());
  file_slot_ = record(recorded_files, file_.c_str());
  if (folder_slot_ < 0 || file_slot_ < 0) {
    forget(recorded_files, file_slot_);
    forget(recorded_folders, folder_slot_);
    ::rmdir(folder_.c_str());
    fail_for(final_path, EMFILE);
  }
}

TempFolder::~TempFolder() {
  SignalHold hold;
  ::unlink(file_.c_str());
  ::rmdir(folder_.c_str());
  forget(recorded_files, file_slot_);
  forget(recorded_folders, folder_slot_);
}

}  // namespace vorn
