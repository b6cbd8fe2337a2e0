#include <gtest/gtest.h>

#include <sstream>

#include "driver/progress_line.hpp"

namespace vorn {
namespace {

SheetProgress at(uint64_t rows, uint64_t read, uint64_t total, bool done = false) {
  return SheetProgress{"Template_UGAdm_1920", rows, read, total, done};
}

TEST(DriverProgressLine, Text) {
  const std::pair<SheetProgress, std::string> cases[] = {
      {at(60000, 250, 1000), "Reading Template_UGAdm_1920: 60,000 rows (25% of the sheet)"},
      {at(1234567, 999, 1000), "Reading Template_UGAdm_1920: 1,234,567 rows (99% of the sheet)"},
      // Not done yet: never 100%, even when the recorded size was too small.
      {at(100000, 1500, 1000), "Reading Template_UGAdm_1920: 100,000 rows (99% of the sheet)"},
      {at(100000, 1000, 1000, true),
       "Reading Template_UGAdm_1920: 100,000 rows (100% of the sheet)"},
      {at(999, 1, 0), "Reading Template_UGAdm_1920: 999 rows"},  // size unknown
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(detail::progress_text(p), want);
}

// Short sheets show nothing; a long one rewrites one line in place and erases it when done.
TEST(DriverProgressLine, ShowsOnlyPastTheThresholdAndClearsWhenDone) {
  std::ostringstream term;
  ProgressFn show = progress_line(term);
  show(at(10000, 10, 100));
  show(at(50000, 50, 100));
  show(at(50000, 100, 100, true));
  EXPECT_EQ(term.str(), "");

  show(at(50000, 10, 100));
  show(at(60000, 12, 100));
  show(at(70000, 14, 100));
  show(at(70010, 100, 100, true));
  show(at(70010, 100, 100, true));  // a second end writes nothing more
  EXPECT_EQ(term.str(),
            "\rReading Template_UGAdm_1920: 60,000 rows (12% of the sheet)\x1b[K"
            "\rReading Template_UGAdm_1920: 70,000 rows (14% of the sheet)\x1b[K"
            "\r\x1b[K");
  EXPECT_EQ(term.str().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vorn
