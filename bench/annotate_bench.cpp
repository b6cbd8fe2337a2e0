// Annotating a 100,000-student workbook with a few hundred marks, against reading it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "make_sample/workbook.hpp"

namespace {

constexpr size_t STUDENTS = 100000;
constexpr int HEADER_ROW = 4;  // the template's header row (1-based)
constexpr uint32_t MARKS = 300;

// The process id in the name keeps benches that run at the same time from sharing files, and the
// stem tells the input apart from the annotated copy.
std::filesystem::path _temp(const std::string& stem) {
  return std::filesystem::temp_directory_path() /
         ("vorn_annotate_bench_" + std::to_string(::getpid()) + "_" + stem + ".xlsx");
}

// The generated workbook, written once.
const std::string& workbook_path() {
  // A function-local static builds the workbook on the first call only, so every benchmark reuses
  // one file; the fixed seed gives the same content on each run.
  static const std::string path = [] {
    vorn::sample::Options options;
    options.out = _temp("input").string();
    options.students = STUDENTS;
    options.seed = 7;
    vorn::sample::write_sample(options);
    return options.out;
  }();
  return path;
}

// Keeps the sheet names that begin with Template_; calling it also generates the workbook if no
// caller has done so yet.
std::vector<std::string> cohort_sheets() {
  std::vector<std::string> out;
  auto wb = vorn::Workbook::open(workbook_path());
  for (const auto& name : wb->sheet_names())
    if (name.starts_with("Template_")) out.push_back(name);
  return out;
}

// Marks spread over the cohort sheets: data cells, header cells and blank cells beyond.
std::vector<vorn::CellMark> marks() {
  std::vector<vorn::CellMark> out;
  std::vector<std::string> sheets = cohort_sheets();
  for (uint32_t k = 0; k < MARKS; ++k) {
    const std::string& sheet = sheets[k % sheets.size()];
    // Every 25th mark lands on row 3, above the header, and the rest step down by 97 rows: k=0
    // gives row 3, k=1 gives row 101 and k=299 gives row 29007. The column is k % 23, and every
    // 7th mark is a Note.
    uint32_t row = k % 25 == 0 ? HEADER_ROW - 1 : HEADER_ROW + k * 97;
    auto severity = k % 7 == 0 ? vorn::MarkSeverity::Note : vorn::MarkSeverity::Error;
    out.push_back(
        {sheet, row, k % 23, "Invalid value 9 in this column. Allowed: 1 to 8", severity});
  }
  return out;
}

void BM_ReadCohortSheets(benchmark::State& state) {
  const std::string& path = workbook_path();
  std::vector<std::string> sheets = cohort_sheets();
  for (auto _ : state) {
    auto wb = vorn::Workbook::open(path);
    size_t rows = 0;
    for (const auto& sheet : sheets) rows += wb->read_table(sheet, {HEADER_ROW}).num_rows();
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReadCohortSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnnotateCopy(benchmark::State& state) {
  const std::string& path = workbook_path();
  std::vector<vorn::CellMark> list = marks();
  std::string out = _temp("annotated").string();
  // Each iteration writes the same output path again, and the file is removed once timing ends.
  for (auto _ : state) vorn::annotate_workbook(path, out, list);
  state.counters["marks"] = static_cast<double>(list.size());
  std::filesystem::remove(out);
}
BENCHMARK(BM_AnnotateCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(workbook_path());
  return 0;
}
