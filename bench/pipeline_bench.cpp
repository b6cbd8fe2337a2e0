// pipeline_bench: times one run of the pipeline on a workbook, step group by step group, and the
// floor of that run (opening the workbook and reading every cohort sheet's table, nothing else).
//
//   pipeline_bench --input FILE [--year YEAR] [--floor-only] [--out DIR] [--keep]
//                  [--prefault-mb N] [--threads N]
//
// The floor reads the sheets one after the other on one thread; the full run uses --threads
// threads (default: as the program, one per core up to 8).
//
// --prefault-mb N touches and frees N MiB of heap before the clock starts, so that the run
// reuses memory that is already mapped: the difference to a plain run is the cost of first
// touching fresh pages (with the tuned allocator, freed memory stays with the process).
//
// Prints one line per step and a total, each "step NAME wall_ms=.. cpu_ms=.. sys_ms=..
// rss_mb=.. minflt=.." (CPU time includes the kernel's share, sys_ms; rss_mb is the resident
// memory after the step), then "peak_rss_mb=..". Run the floor and the full run in separate
// processes so that each peak is its own. The log of the run goes to standard error.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_run.hpp"
#include "constants/values.hpp"
#include "core/parallel.hpp"
#include "driver/allocator_setting.hpp"
#include "driver/exit_status.hpp"
#include "driver/pipeline.hpp"
#include "driver/stages.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vorn;

// Cohort sheets carry their column names on this row (as the loader reads them).
const int COHORT_HEADER_ROW = 4;
const std::string_view COHORT_SHEET_PREFIX = "Template_";

struct Sample {
  double wall_ms = 0;
  double cpu_ms = 0;
  double sys_ms = 0;
  long minflt = 0;
};

double _ms(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

Sample _now() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  double sys_ms = static_cast<double>(ru.ru_stime.tv_sec) * 1e3 +
                  static_cast<double>(ru.ru_stime.tv_usec) / 1e3;
  return {_ms(CLOCK_MONOTONIC), _ms(CLOCK_PROCESS_CPUTIME_ID), sys_ms, ru.ru_minflt};
}

// Resident memory now, in MiB (from /proc/self/statm).
double _rss_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double _peak_rss_mb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void _print(std::string_view name, const Sample& from, const Sample& to) {
  std::printf("step %-22.*s wall_ms=%.1f cpu_ms=%.1f sys_ms=%.1f rss_mb=%.1f minflt=%ld\n",
              static_cast<int>(name.size()), name.data(), to.wall_ms - from.wall_ms,
              to.cpu_ms - from.cpu_ms, to.sys_ms - from.sys_ms, _rss_mb(), to.minflt - from.minflt);
  std::fflush(stdout);
}

// Runs `fn` and prints its line.
void _timed(std::string_view name, const std::function<void()>& fn) {
  Sample from = _now();
  fn();
  _print(name, from, _now());
}

// The floor: open the workbook and read every cohort sheet's table.
int _floor(const std::string& input) {
  Sample start = _now();
  std::unique_ptr<Workbook> workbook;
  _timed("open", [&] { workbook = Workbook::open(input); });
  long rows = 0;
  for (const std::string& sheet : workbook->sheet_names()) {
    if (sheet.rfind(COHORT_SHEET_PREFIX, 0) != 0) continue;
    _timed("read " + sheet, [&] {
      Table t = workbook->read_table(sheet, BlockSpec{COHORT_HEADER_ROW, 0, -1, -1});
      rows += static_cast<long>(t.num_rows());
    });
  }
  _print("total", start, _now());
  std::printf("rows=%ld\n", rows);
  return 0;
}

// A full non-interactive run, step group by step group, in the order of run_stages.
int _full(const std::string& input, const std::string& year, const std::string& out_dir,
          size_t threads) {
  BenchRun run(input, year, out_dir, threads);
  RunContext& ctx = run.ctx;

  Sample start = _now();
  int status = STATUS_DONE;
  try {
    _timed("open", [&] { ctx.workbook = ctx.open_workbook(input); });
    _timed("codebook", [&] { ctx.codebook = codebook(year); });
    _timed("check_availability", [&] { check_availability(ctx); });
    if (ctx.tab_list.empty()) {
      _timed("write_empty_outputs", [&] { write_empty_outputs(ctx); });
    } else {
      _timed("load_and_review", [&] { load_and_review(ctx); });
      _timed("check_business_rules", [&] { check_business_rules(ctx); });
      _timed("derive_datasets", [&] { derive_datasets(ctx); });
      _timed("aggregate", [&] { aggregate(ctx); });
      _timed("assemble", [&] { assemble(ctx); });
      _timed("write_outputs", [&] { write_outputs(ctx, std::move(ctx.first_look)); });
    }
  } catch (const StopRun& stop) {
    status = stop.status;
  }
  _print("total", start, _now());
  std::printf("status=%d\n", status);
  return status == STATUS_DONE ? 0 : 1;
}

// Touches `mb` MiB of heap and frees it again; the allocator keeps it for the run.
void _prefault(long mb) {
  if (mb <= 0) return;
  size_t bytes = static_cast<size_t>(mb) << 20;
  auto* p = static_cast<char*>(std::malloc(bytes));
  if (!p) return;
  std::memset(p, 1, bytes);
  asm volatile("" : : "r"(p) : "memory");
  std::free(p);
}

int _usage() {
  std::fputs(
      "usage: pipeline_bench --input FILE [--year YEAR] [--floor-only] [--out DIR] [--keep]\n"
      "                      [--prefault-mb N] [--threads N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Run under the same allocator setting as the program itself.
  restart_with_tuned_allocator(argv);
  std::string input, year = "2019-20", out_dir;
  bool floor_only = false, keep = false;
  long prefault_mb = 0;
  size_t threads = default_threads();
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--floor-only") {
      floor_only = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--threads" && i + 1 < argc) {
      threads = static_cast<size_t>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (a == "--prefault-mb" && i + 1 < argc) {
      prefault_mb = std::strtol(argv[++i], nullptr, 10);
    } else if ((a == "--input" || a == "--year" || a == "--out") && i + 1 < argc) {
      (a == "--input" ? input : a == "--year" ? year : out_dir) = argv[++i];
    } else {
      return _usage();
    }
  }
  if (input.empty()) return _usage();

  _prefault(prefault_mb);
  int rc = 0;
  bool made_dir = false;
  try {
    if (floor_only) {
      rc = _floor(input);
    } else {
      if (out_dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "pipeline_bench.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
          std::perror("pipeline_bench: mkdtemp");
          return 1;
        }
        out_dir = tmpl;
        made_dir = true;
      }
      rc = _full(input, year, out_dir, threads);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pipeline_bench: %s\n", e.what());
    rc = 1;
  }
  std::printf("peak_rss_mb=%.1f\n", _peak_rss_mb());
  if (made_dir && !keep) {
    std::error_code ec;
    fs::remove_all(out_dir, ec);
  } else if (!floor_only) {
    std::fprintf(stderr, "pipeline_bench: outputs in %s\n", out_dir.c_str());
  }
  return rc;
}
