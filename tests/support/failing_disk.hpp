// Test support: a disk that takes a given number of bytes and then fails every write with a
// given error (ENOSPC for a full disk, EFBIG, EDQUOT, EIO), for as long as the object lives.
// It replaces the writers' write call through their test hook and puts the earlier one back.
#pragma once

#include <cstddef>

#include "io/temp_files.hpp"

namespace vorn::testing {

class FailingDisk {
 public:
  FailingDisk(int error, size_t accepted_bytes);
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

 private:
  WriteCall before_;
};

}  // namespace vorn::testing
