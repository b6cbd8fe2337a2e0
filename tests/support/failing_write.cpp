/*
 * For each fault, writes over a file holding "earlier" while a FailingDisk is in place, then
 * checks the thrown message, that the file is unchanged and that the folder holds nothing else.
 */
#include "failing_write.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <system_error>

#include "../driver/run_program.hpp"
#include "failing_disk.hpp"

namespace vorn::testing {

void expect_failed_writes_keep_earlier_file(const std::vector<DiskFault>& faults,
                                            const std::function<void(const std::string&)>& write) {
  for (const DiskFault& fault : faults) {
    SCOPED_TRACE(std::string(std::strerror(fault.error)) + " after " +
                 std::to_string(fault.accepted));
    TempDir dir;
    const std::string path = dir / "out.xlsx";
    write_text_file(path, "earlier");
    try {
      // The disk lives only inside the try block, so the real write call is back before the file
      // is read below.
      FailingDisk disk(fault.error, fault.accepted);
      write(path);
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": " + std::strerror(fault.error));
    }
    EXPECT_EQ(read_file(path), "earlier");
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"out.xlsx"});
  }
}

}  // namespace vorn::testing
