// The platform steps on Windows; posix.cpp holds the same for POSIX systems. Paths arrive as
// UTF-8 text and go to the wide-character (UTF-16) system functions.
#ifdef _WIN32

// rand_s, the system's random numbers, is declared on request only.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/ascii.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace vorn {
namespace {

// How many random names a new temporary file tries before giving up.
constexpr int CREATE_ATTEMPTS = 100;

// What the console handler cleans up; set before the handler is installed.
std::atomic<CleanUp> clean_up_at_the_end{nullptr};

std::wstring _wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string _system_message(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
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

// Ctrl-C, Ctrl-Break and closing the console window: the clean-up runs, then the default
// handling ends the process (status STATUS_CONTROL_C_EXIT). Runs on a thread of its own.
BOOL WINAPI _end_by_console_event(DWORD) {
  if (CleanUp clean_up = clean_up_at_the_end.load()) clean_up();
  return FALSE;
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(_wide(path).c_str(), _wide(mode).c_str());
}

std::string replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(_wide(from).c_str(), _wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return _system_message(GetLastError());
}

bool same_file(const std::string& a, const std::string& b) {
  struct Id {
    DWORD volume = 0, high = 0, low = 0;
    bool ok = false;
  };
  auto id_of = [](const std::string& path) {
    Id id;
    HANDLE h =
        CreateFileW(_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info))
      id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
    CloseHandle(h);
    return id;
  };
  Id x = id_of(a), y = id_of(b);
  return x.ok && y.ok && x.volume == y.volume && x.high == y.high && x.low == y.low;
}

// Folder permissions on Windows are access-control lists that no single call answers; a
// folder that refuses files is reported by the first write into it.
std::string folder_access_problem(const std::string&) {
  return {};
}

namespace {

void _fill_status(const struct _stat64& st, FileStatus& status) {
  status = {S_ISDIR(st.st_mode), S_ISREG(st.st_mode), st.st_size, timespec{st.st_mtime, 0}};
}

}  // namespace

int status_of(const std::string& path, FileStatus& status) {
  struct _stat64 st;
  if (::_wstat64(native_path(path).wstring().c_str(), &st) != 0) return -1;
  _fill_status(st, status);
  return 0;
}

int status_of(int fd, FileStatus& status) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return -1;
  _fill_status(st, status);
  return 0;
}

int open_for_reading(const std::string& path) {
  return ::_wopen(native_path(path).wstring().c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void make_blocking(int) {}

std::FILE* stream_of(int fd) {
  return ::_fdopen(fd, "rb");
}

size_t name_start(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// mkostemp for Windows: a new file under a random name, created only if no entry has that
// name (CREATE_NEW). Others may read it and it may be deleted while open (by the console
// handler).
int create_unique_file(std::string& pattern) {
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    if (!_randomize(pattern)) return (errno = EIO, -1);
    HANDLE h =
        CreateFileW(_wide(pattern).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      errno = _errno_of(code);
      return -1;
    }
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(_wide(pattern).c_str());
      errno = EMFILE;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Windows files have no permission bits of this kind: nothing to do.
int give_plain_permissions(int) {
  return 0;
}

ssize_t write_to_file(int fd, const void* data, size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size));
}

int flush_to_disk(int fd) {
  return ::_commit(fd) != 0 ? errno : 0;
}

int close_file(int fd) {
  return ::_close(fd) != 0 ? errno : 0;
}

void remove_entry(const char* path) noexcept {
  DeleteFileW(_wide(path).c_str());
}

// rename(2) for Windows: replaces an existing file at `to` in one step.
int move_into_place(const std::string& from, const std::string& to) {
  if (MoveFileExW(_wide(from).c_str(), _wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return _errno_of(GetLastError());
}

// Windows has no file-size limit signal and no signal masks: a console control handler does the
// cleaning up.
void install_termination_handler(CleanUp clean_up) {
  clean_up_at_the_end.store(clean_up);
  SetConsoleCtrlHandler(_end_by_console_event, TRUE);
}

// A console event is handled on a thread of its own: nothing to hold back.
TerminationSignalsHeld::TerminationSignalsHeld() {}
TerminationSignalsHeld::~TerminationSignalsHeld() {}

const bool RENAME_WAITED_FOR_BY_HANDLER = false;

void pause_a_moment() noexcept {
  Sleep(1);
}

void wait_for_the_end() {
  for (;;) Sleep(INFINITE);
}

void prepare_console() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

void hold_own_console_window() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_CHAR) return;
  std::cin.clear();
  std::cout << "\nPress Enter to close this window." << std::flush;
  std::string line;
  std::getline(std::cin, line);
}

bool stderr_is_terminal() {
  return ::_isatty(2) != 0;
}

std::string profile_folder() {
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) return profile;
  return {};
}

std::string program_name(std::string_view invoked_as) {
  std::string_view name = invoked_as.substr(name_start(invoked_as));
  if (name.size() > 4) {
    if (ascii_iequal(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
  }
  return std::string(name);
}

std::tm utc_time(std::time_t t) {
  std::tm tm{};
  gmtime_s(&tm, &t);
  return tm;
}

// A Windows process cannot replace itself with a new start of its program.
const bool CAN_RESTART_IN_PLACE = false;

void restart_in_place(char**) {}

void set_environment(const char* name, const char* value) {
  _putenv_s(name, value ? value : "");
}

}  // namespace vorn

#endif
