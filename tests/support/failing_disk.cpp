#include "failing_disk.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorn::testing {
namespace {

// The write call is a plain function pointer, so the disk's state lives here; one disk at a time.
size_t accepted = 0;
int failure = 0;

ssize_t failing_write(int fd, const void* data, size_t size) {
  if (accepted == 0) {
    errno = failure;
    return -1;
  }
  size_t n = std::min(size, accepted);
  ssize_t written = ::write(fd, data, n);
  if (written > 0) accepted -= static_cast<size_t>(written);
  return written;
}

}  // namespace

FailingDisk::FailingDisk(int error, size_t accepted_bytes) {
  accepted = accepted_bytes;
  failure = error;
  before_ = detail::set_write_call(failing_write);
}

FailingDisk::~FailingDisk() {
  detail::set_write_call(before_);
}

}  // namespace vorn::testing
