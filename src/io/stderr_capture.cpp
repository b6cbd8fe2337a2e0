#include "io/stderr_capture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace vorn {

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

}  // namespace vorn
