// The context of a non-interactive run for a bench: unit 999999 of `year` on `input`, outputs in
// `out_dir`, `threads` threads; prompts read from nothing and written into a string, off the
// bench's output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/pipeline.hpp"

namespace vorn {

struct BenchRun {
  std::istringstream no_input;
  std::ostringstream prompts;
  RunContext ctx;

  BenchRun(const std::string& input, const std::string& year, const std::string& out_dir,
           size_t threads) {
    ctx.params.unitid = "999999";
    ctx.params.academic_year = year;
    ctx.params.input_path = input;
    ctx.params.output_folder = out_dir;
    ctx.params.interactive = false;
    ctx.params.threads = threads;
    ctx.in = &no_input;
    ctx.out = &prompts;
    ctx.input_file_name = std::filesystem::path(input).filename().string();
  }
  BenchRun(const BenchRun&) = delete;
  BenchRun& operator=(const BenchRun&) = delete;
};

}  // namespace vorn
