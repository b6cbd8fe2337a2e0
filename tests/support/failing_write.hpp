// Test support: a writer run on disks that fail part way through, over a file an earlier run
// left: each run must fail with "Cannot write {path}: {cause}", keep the earlier file as it was
// and leave no temporary file beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorn::testing {

// The error the disk gives and the bytes it takes before giving it.
struct DiskFault {
  int error = 0;
  size_t accepted = 0;
};

// Runs `write(path)` once per fault, `path` a file holding an earlier workbook in a fresh folder.
void expect_failed_writes_keep_earlier_file(const std::vector<DiskFault>& faults,
                                            const std::function<void(const std::string&)>& write);

}  // namespace vorn::testing
