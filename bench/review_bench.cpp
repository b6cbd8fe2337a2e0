// review_bench: times the review workbook of a run on its own. Runs the pipeline on a workbook up
// to the final table, then builds and writes the review workbook ROUNDS times, timing the build
// of the report (its tables and their specification) and the writing of the workbook apart.
//
//   review_bench --input FILE [--year YEAR] [--rounds N] [--out DIR]
//
// Prints "build wall_ms=.. cpu_ms=.." and "write wall_ms=.. cpu_ms=.." (medians of the rounds,
// then the minimums) and the workbook's size. The log of the run goes to standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_run.hpp"
#include "constants/review_report/review_report.hpp"
#include "constants/values.hpp"
#include "driver/pipeline.hpp"
#include "driver/stages.hpp"
#include "post_processing/ir_report/build_report.hpp"
#include "post_processing/ir_report/review_workbook.hpp"
#include "post_processing/ir_report/write_report.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vorn;

double _ms(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Times {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
  void print(const char* name) {
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("%s wall_ms=%.2f cpu_ms=%.2f (min %.2f / %.2f)\n", name, median(wall), median(cpu),
                *std::min_element(wall.begin(), wall.end()),
                *std::min_element(cpu.begin(), cpu.end()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string input, year = "2019-20", out_dir = "review_bench_out";
  int rounds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view a = argv[i];
    if (a == "--input")
      input = argv[i + 1];
    else if (a == "--year")
      year = argv[i + 1];
    else if (a == "--out")
      out_dir = argv[i + 1];
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (input.empty()) {
    std::fputs("usage: review_bench --input FILE [--year YEAR] [--rounds N] [--out DIR]\n", stderr);
    return 2;
  }
  BenchRun run(input, year, out_dir, 1);
  RunContext& ctx = run.ctx;
  fs::create_directories(out_dir);
  // The stages' trace lines stay off the bench's output.
  std::ostringstream traces;
  std::streambuf* console = std::cout.rdbuf(traces.rdbuf());
  ctx.workbook = ctx.open_workbook(input);
  ctx.codebook = codebook(year);
  check_availability(ctx);
  load_and_review(ctx);
  check_business_rules(ctx);
  derive_datasets(ctx);
  aggregate(ctx);
  assemble(ctx);
  std::cout.rdbuf(console);

  const std::string path = (fs::path(out_dir) / "review.xlsx").string();
  Times build, write;
  for (int r = 0; r < rounds; ++r) {
    double w0 = _ms(CLOCK_MONOTONIC), c0 = _ms(CLOCK_PROCESS_CPUTIME_ID);
    ReportSpec spec = full_report_spec(ctx.input_file_name, ctx.availability);
    std::ostringstream trace;
    Report report = build_report(ctx.first_look, spec, detail::report_tabs(ctx.tab_list), trace);
    double w1 = _ms(CLOCK_MONOTONIC), c1 = _ms(CLOCK_PROCESS_CPUTIME_ID);
    write_report_workbook(report, path);
    double w2 = _ms(CLOCK_MONOTONIC), c2 = _ms(CLOCK_PROCESS_CPUTIME_ID);
    build.add(w1 - w0, c1 - c0);
    write.add(w2 - w1, c2 - c1);
  }
  build.print("build");
  write.print("write");
  std::printf("size_bytes=%ju\n", static_cast<uintmax_t>(fs::file_size(path)));
  return 0;
}
