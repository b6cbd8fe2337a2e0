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

#ifdef _WIN32

namespace {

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

}  // namespace

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = ::_dup(2);
  capture_ = _open_capture_file();
  if (saved_ < 0 || capture_ < 0 || ::_dup2(capture_, 2) < 0) finish();
}

StderrCapture::~StderrCapture() {
  finish();
}

std::string StderrCapture::finish() {
  std::string text;
  if (saved_ >= 0) {
    std::fflush(stderr);
    ::_dup2(saved_, 2);
    ::_close(saved_);
    saved_ = -1;
  }
  if (capture_ >= 0) {
    char buf[4096];
    int n;
    if (::_lseeki64(capture_, 0, SEEK_SET) == 0)
      while ((n = ::_read(capture_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::_close(capture_);
    capture_ = -1;
  }
  return text;
}

#else

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  capture_ = ::memfd_create("vorn-stderr", MFD_CLOEXEC);
  // Without a memory file the lines are dropped rather than shown.
  if (capture_ < 0) capture_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ < 0 || capture_ < 0 || ::dup2(capture_, STDERR_FILENO) < 0) finish();
}

StderrCapture::~StderrCapture() {
  finish();
}

std::string StderrCapture::finish() {
  std::string text;
  if (saved_ >= 0) {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  if (capture_ >= 0) {
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(capture_, buf, sizeof buf, at)) > 0) {
      text.append(buf, static_cast<size_t>(n));
      at += n;
    }
    ::close(capture_);
    capture_ = -1;
  }
  return text;
}

#endif

}  // namespace vorn
