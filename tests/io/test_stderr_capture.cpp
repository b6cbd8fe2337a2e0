/*
 * Checks that StderrCapture redirects the stderr descriptor itself, so that both raw write calls
 * and stdio output are caught. finish() returns the captured text and puts stderr back; a capture
 * that ends without finish() drops its text but still restores stderr.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "io/stderr_capture.hpp"

namespace vorn {
namespace {

void write_to_descriptor(const std::string& text) {
  ASSERT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(StderrCapture, KeepsLinesOffStandardErrorAndRestoresIt) {
  ::testing::internal::CaptureStderr();
  std::string captured;
  {
    StderrCapture capture;
    write_to_descriptor("[ERROR][packager.c:1532]: Error in writing member in the zipfile\n");
    // This line is in captured only if stdio's buffer reaches the descriptor before finish()
    // returns.
    std::fprintf(stderr, "[ERROR] workbook_close(): System error = No space left on device\n");
    captured = capture.finish();
    write_to_descriptor("after\n");
  }
  {
    StderrCapture capture;
    write_to_descriptor("dropped when the capture ends without finish()\n");
  }
  write_to_descriptor("restored\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after\nrestored\n");
  EXPECT_EQ(captured,
            "[ERROR][packager.c:1532]: Error in writing member in the zipfile\n"
            "[ERROR] workbook_close(): System error = No space left on device\n");
}

}  // namespace
}  // namespace vorn
