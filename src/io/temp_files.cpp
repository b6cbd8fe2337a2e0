// rand_s, the system's random numbers, is declared on request only.
#ifdef _WIN32
#define _CRT_RAND_S
#endif
#include "io/temp_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
constexpr size_t MAX_NAME_STEM = 255 - 8;
#else
constexpr size_t MAX_NAME_STEM = NAME_MAX - 8;
#endif

// The paths a signal handler removes. Each slot points at the path text of a live TempFile; the
// text stays unchanged until the slot is cleared.
std::atomic<const char*> recorded_files[RECORD_SLOTS];
static_assert(std::atomic<const char*>::is_always_lock_free);

#ifdef _WIN32

ssize_t _write_block(int fd, const void* data, size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size));
}

WriteCall write_call = _write_block;

std::wstring _wide(const char* utf8) {
  std::wstring out;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.pop_back();  // the terminating NUL
  return out;
}

// The errno value closest to a Windows error code, for the "Cannot write" message.
int _errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Replaces the "XXXXXX" at the end of `pattern` with random letters and digits.
bool _randomize(std::string& pattern) {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
    unsigned value = 0;
    if (rand_s(&value) != 0) return false;
    pattern[i] = LETTERS[value % (sizeof LETTERS - 1)];
  }
  return true;
}

constexpr int CREATE_ATTEMPTS = 100;

// mkostemp for Windows: a new file under a random name, created only if no entry has that
// name. Others may read it and it may be deleted while open (by the interrupt handler).
int _create_temp_file(std::string& pattern) {
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    if (!_randomize(pattern)) return (errno = EIO, -1);
    HANDLE h = CreateFileW(_wide(pattern.c_str()).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      errno = _errno_of(code);
      return -1;
    }
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(_wide(pattern.c_str()).c_str());
      errno = EMFILE;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void _remove_file(const char* path) {
  DeleteFileW(_wide(path).c_str());
}

// rename(2) for Windows: replaces an existing file at `to` in one step. Returns 0 or an errno.
int _rename(const std::string& from, const std::string& to) {
  if (MoveFileExW(_wide(from.c_str()).c_str(), _wide(to.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return _errno_of(GetLastError());
}

void _pause_a_moment() {
  Sleep(1);
}

[[noreturn]] void _wait_for_the_end() {
  for (;;) Sleep(INFINITE);
}

#else

WriteCall write_call = ::write;

void _remove_file(const char* path) {
  ::unlink(path);
}

void _pause_a_moment() {
  timespec moment{0, 100'000};
  ::nanosleep(&moment, nullptr);
}

[[noreturn]] void _wait_for_the_end() {
  for (;;) ::pause();
}

#endif

// Steps under way, on any thread, that create, rename or remove an entry together with its
// record, and whether the handler ending the run has begun. Holding the signals back on one
// thread does not keep the handler from running on another (a worker thread, or the console
// handler's own thread on Windows), so the handler waits for the steps under way, and a step
// that would begin after it waits for the process to end instead.
std::atomic<int> steps_under_way{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A step takes a few system calls; the handler waits this long at most for the steps under way.
constexpr int MAX_WAIT_MOMENTS = 10'000;

// Makes creating or renaming an entry and recording or forgetting it one step for the handler
// that removes the recorded entries: on this thread the termination signals are held back, and
// on the others the handler waits for the step.
class SignalHold {
 public:
  SignalHold() {
#ifndef _WIN32
    sigset_t held;
    sigemptyset(&held);
    for (int sig : TERMINATION_SIGNALS) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
#endif
    steps_under_way.fetch_add(1);
    if (ending.load()) {
      steps_under_way.fetch_sub(1);
      _wait_for_the_end();
    }
  }
  ~SignalHold() {
    steps_under_way.fetch_sub(1);
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

#ifndef _WIN32
 private:
  sigset_t before_;
#endif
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
#ifdef _WIN32
  size_t slash = final_path.find_last_of("/\\");
#else
  size_t slash = final_path.rfind('/');
#endif
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  if (name_at == final_path.size()) fail_for(final_path, EISDIR);
  std::string stem = final_path.substr(name_at, MAX_NAME_STEM);
  return final_path.substr(0, name_at) + "." + stem + ".XXXXXX";
}

#ifndef _WIN32
// Files get the permissions a plain creation would give them, not mkstemp's owner-only ones.
mode_t file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
#endif

}  // namespace

void remove_temporary_files() noexcept {
  ending.store(true);
  for (int i = 0; i < MAX_WAIT_MOMENTS && steps_under_way.load() > 0; ++i) _pause_a_moment();
  for (auto& slot : recorded_files)
    if (const char* path = slot.load()) _remove_file(path);
}

namespace detail {
WriteCall set_write_call(WriteCall call) {
  return std::exchange(write_call, call);
}
}  // namespace detail

TempFile::TempFile(std::string final_path) : final_path_(std::move(final_path)) {
  std::string pattern = temp_pattern(final_path_);
  SignalHold hold;
#ifdef _WIN32
  int fd = _create_temp_file(pattern);
#else
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
#endif
  if (fd < 0) fail(errno);
  path_ = std::move(pattern);
  fd_ = fd;
  slot_ = record(recorded_files, path_.c_str());
#ifdef _WIN32
  int code = slot_ < 0 ? EMFILE : 0;
#else
  int code = slot_ < 0 ? EMFILE : ::fchmod(fd_, file_mode()) != 0 ? errno : 0;
#endif
  if (code != 0) {
    ::close(fd_);
    _remove_file(path_.c_str());
    forget(recorded_files, slot_);
    fail(code);
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (slot_ < 0) return;
  SignalHold hold;
  _remove_file(path_.c_str());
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

// The content reaches the disk before the name: after a crash the final name holds either the
// earlier file or the whole new one. fsync also reports write errors the system deferred.
void TempFile::sync() {
  if (fd_ < 0) return;
#ifdef _WIN32
  if (::_commit(fd_) != 0) fail(errno);
  int fd = std::exchange(fd_, -1);
  if (::_close(fd) != 0) fail(errno);
#else
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
#endif
}

void TempFile::commit() {
  sync();
#ifdef _WIN32
  if (int code = _rename(path_, final_path_); code != 0) fail(code);
#else
  SignalHold hold;
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) fail(errno);
#endif
  forget(recorded_files, std::exchange(slot_, -1));
}

}  // namespace vorn
