// Fuzz target: the whole check path on the bytes as the input workbook. Runs the pipeline
// non-interactively: availability check, value checks and business rules, and when they pass the
// derivation, aggregation and both output files, written into a scratch folder. Orderly stops are
// expected outcomes; any exception escaping the pipeline is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/pipeline.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const std::string out_folder = vorn::fuzz::scratch_folder() + "/output";

  std::istringstream in;
  std::ostringstream out;
  vorn::RunContext ctx;
  ctx.params.unitid = "999999";
  ctx.params.academic_year = "2019-20";
  ctx.params.input_path = vorn::fuzz::write_workbook(data, size);
  ctx.params.output_folder = out_folder;
  ctx.params.interactive = false;
  ctx.in = &in;
  ctx.out = &out;
  (void)vorn::run_pipeline(ctx);

  std::error_code ec;
  fs::remove_all(out_folder, ec);
  return 0;
}
