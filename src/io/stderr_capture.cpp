#include "io/stderr_capture.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace vorn {
namespace {

// The few descriptor calls the capture needs, one set per platform; the capture itself (what
// it opens, redirects, reads back and restores, and in which order) is written once below.
#ifdef _WIN32

constexpr int STDERR_FD = 2;

int _dup_stderr() {
  return ::_dup(STDERR_FD);
}

// A file of its own in the user's temporary folder, removed when it is closed; the null
// device when none can be made (the lines are then dropped rather than shown).
int _open_capture_file() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n > 0 && n <= MAX_PATH && GetTempFileNameW(folder, L"vrn", 0, name) != 0) {
    int fd = ::_wopen(name, _O_RDWR | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY);
    if (fd >= 0) return fd;
    DeleteFileW(name);
  }
  return ::_open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int _redirect(int from, int to) {
  return ::_dup2(from, to);
}

void _close(int fd) {
  ::_close(fd);
}

// Everything written to `fd` from its start.
std::string _read_all(int fd) {
  std::string text;
  char buf[4096];
  int n;
  if (::_lseeki64(fd, 0, SEEK_SET) == 0)
    while ((n = ::_read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

#else

constexpr int STDERR_FD = STDERR_FILENO;

int _dup_stderr() {
  return ::fcntl(STDERR_FD, F_DUPFD_CLOEXEC, 3);
}

// A memory file; the null device when none can be made (the lines are then dropped rather
// than shown).
int _open_capture_file() {
  int fd = ::memfd_create("vorn-stderr", MFD_CLOEXEC);
  return fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

int _redirect(int from, int to) {
  return ::dup2(from, to);
}

void _close(int fd) {
  ::close(fd);
}

// Everything written to `fd` from its start.
std::string _read_all(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = ::pread(fd, buf, sizeof buf, at)) > 0) {
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

#endif

}  // namespace

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = _dup_stderr();
  capture_ = _open_capture_file();
  if (saved_ < 0 || capture_ < 0 || _redirect(capture_, STDERR_FD) < 0) finish();
}

StderrCapture::~StderrCapture() {
  finish();
}

std::string StderrCapture::finish() {
  std::string text;
  if (saved_ >= 0) {
    std::fflush(stderr);
    _redirect(saved_, STDERR_FD);
    _close(saved_);
    saved_ = -1;
  }
  if (capture_ >= 0) {
    text = _read_all(capture_);
    _close(capture_);
    capture_ = -1;
  }
  return text;
}

}  // namespace vorn
