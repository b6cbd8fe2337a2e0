// The platform steps on POSIX systems (Linux); windows.cpp holds the same for Windows.
#ifndef _WIN32

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace vorn {
namespace {

static_assert(NAME_MAX == MAX_ENTRY_NAME);

// The signals that end a run and after which the run's temporary entries are removed.
constexpr int TERMINATION_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};

// What the handler cleans up; set before any handler is installed.
std::atomic<CleanUp> clean_up_at_the_end{nullptr};
static_assert(std::atomic<CleanUp>::is_always_lock_free);

// How deeply the calling thread holds the termination signals, and its signal mask before the
// outermost hold.
thread_local int hold_depth = 0;
thread_local sigset_t mask_before_hold;

void _end_by_signal(int signo) {
  if (CleanUp clean_up = clean_up_at_the_end.load()) clean_up();
  // The default action of the same signal ends the process, so the parent sees it as killed.
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
}

// Files get the permissions a plain creation would give them, not mkstemp's owner-only ones.
mode_t _file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

std::string folder_access_problem(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  return std::strerror(errno);
}

namespace {

void _fill_status(const struct stat& st, FileStatus& status) {
  status = {S_ISDIR(st.st_mode), S_ISREG(st.st_mode), st.st_size, st.st_mtim};
}

}  // namespace

int status_of(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  _fill_status(st, status);
  return 0;
}

int status_of(int fd, FileStatus& status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  _fill_status(st, status);
  return 0;
}

int open_for_reading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

void make_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::FILE* stream_of(int fd) {
  return ::fdopen(fd, "rb");
}

size_t name_start(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

int create_unique_file(std::string& pattern) {
  return ::mkostemp(pattern.data(), O_CLOEXEC);
}

int give_plain_permissions(int fd) {
  return ::fchmod(fd, _file_mode()) != 0 ? errno : 0;
}

ssize_t write_to_file(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

int flush_to_disk(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int close_file(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

void remove_entry(const char* path) noexcept {
  ::unlink(path);
}

int move_into_place(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

void install_termination_handler(CleanUp clean_up) {
  clean_up_at_the_end.store(clean_up);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int sig : TERMINATION_SIGNALS) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = _end_by_signal;
    sigemptyset(&action.sa_mask);
    // Every termination signal waits while one is being handled.
    for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  if (hold_depth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int sig : TERMINATION_SIGNALS) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &mask_before_hold);
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  if (--hold_depth > 0) return;
  pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

const bool RENAME_WAITED_FOR_BY_HANDLER = true;

void pause_a_moment() noexcept {
  timespec moment{0, 100'000};
  ::nanosleep(&moment, nullptr);
}

void wait_for_the_end() {
  for (;;) ::pause();
}

// A terminal shows UTF-8 as it is and no window is the program's own.
void prepare_console() {}
void hold_own_console_window() {}

bool stderr_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string profile_folder() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string program_name(std::string_view invoked_as) {
  return std::string(invoked_as.substr(name_start(invoked_as)));
}

std::tm utc_time(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

const bool CAN_RESTART_IN_PLACE = true;

void restart_in_place(char** argv) {
  ::execv("/proc/self/exe", argv);
}

void set_environment(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

}  // namespace vorn

#endif
