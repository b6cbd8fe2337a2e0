// The findings workbook step of a run: written whenever the value checks have run, however the
// run ends (a failed check, a later step or output that fails, or the end of a completed run).
#pragma once

#include <memory>
#include <string>

#include "driver/pipeline.hpp"
#include "io/xlsx/write/xlsx_stream_writer.hpp"

namespace vorn {

// The findings workbook of one run in two steps: made and flushed under a temporary name
// (make(), which touches nothing but the findings and the input workbook and logs nothing, so
// that it can run while other outputs are written), then named and announced (commit()). A step
// dropped before its commit leaves no file.
class FindingsStep {
 public:
  explicit FindingsStep(RunContext& ctx) : ctx_(ctx) {}

  // Writes the workbook under its temporary name; a failure is kept for commit() to report.
  void make();
  // Makes the workbook unless make() did, renames it into place and prints its path on the
  // standard output; a file that cannot be written gives one WARNING line instead.
  void commit();

 private:
  RunContext& ctx_;
  bool made_ = false;
  std::string path_;
  std::unique_ptr<XlsxStreamWriter> workbook_;
  std::string failure_;
};

}  // namespace vorn
