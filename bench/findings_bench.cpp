// The findings workbook on a 100,000-student sheet: every cell invalid (about 3 million located
// cells), the common case of a few hundred bad cells and a sheet without findings, against the
// read of the same sheet.
//
//   findings_bench [STUDENTS]     (default 100000)
//
// Prints, per case, the median of three runs of: reading the sheet (the floor), loading and
// checking it (read included; the findings are recorded on the way), and writing the findings
// workbook, with the ratios against the floor.
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "constants/values.hpp"
#include "post_processing/findings_workbook.hpp"
#include "pre_processing/load_transform.hpp"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

const char* const YEAR = "2019-20";
const char* const KEY = "UGAdm_1920";
const char* const SHEET = "Template_UGAdm_1920";
const int RUNS = 3;

// A UGAdm sheet with the year's columns. Every cell invalid: one repeated student ID and a value
// outside every column's codes and range. Otherwise valid cells (the first allowed code, unique
// IDs) with `bad` cells of race_eth set to 9, spread over the sheet.
std::string make_sheet(const fs::path& dir, size_t students, bool all_invalid, size_t bad) {
  std::string path =
      (dir / (all_invalid ? "all_invalid.xlsx" : "valid_" + std::to_string(bad) + ".xlsx"))
          .string();
  const Codebook book = codebook(YEAR);
  const auto& rules = book.at("UGAdm");
  lxw_workbook_options o = {};
  o.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
  lxw_worksheet* ws = workbook_add_worksheet(wb, SHEET);
  worksheet_write_string(ws, 3, 0, "stu_id", nullptr);
  std::vector<Value> valid;
  lxw_col_t c = 1;
  for (const auto& [name, set] : rules) {
    worksheet_write_string(ws, 3, c++, name.c_str(), nullptr);
    valid.push_back(set.labels.empty() ? Value(0) : set.labels.begin()->first);
  }
  const size_t step = bad ? std::max<size_t>(1, students / bad) : 0;
  for (size_t i = 0; i < students; ++i) {
    lxw_row_t r = lxw_row_t(4 + i);
    worksheet_write_number(ws, r, 0, all_invalid ? 7 : double(100000 + i), nullptr);
    for (size_t k = 0; k < valid.size(); ++k) {
      Value v = all_invalid ? Value(-9999) : valid[k];
      if (!all_invalid && k == 0 && step && i % step == 0) v = Value(9);  // race_eth
      if (v.is_text())
        worksheet_write_string(ws, r, lxw_col_t(k + 1), v.as_text().c_str(), nullptr);
      else
        worksheet_write_number(ws, r, lxw_col_t(k + 1), v.number(), nullptr);
    }
  }
  if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
  return path;
}

double seconds(const std::function<void()>& fn) {
  std::vector<double> t;
  for (int i = 0; i < RUNS; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void run_case(const char* name, const std::string& input, const fs::path& dir) {
  Codebook book = codebook(YEAR);
  double read = seconds([&] {
    auto wb = Workbook::open(input);
    Table t = wb->read_table(SHEET, BlockSpec{4, 0, -1, -1});
    if (t.num_rows() == 0) std::abort();
  });
  Findings findings;
  std::unique_ptr<Workbook> wb;
  double check = seconds([&] {
    wb = Workbook::open(input);
    LoadedDatasets loaded = load_datasets(*wb, {KEY}, book, YEAR);
    findings = Findings{true, std::move(loaded.findings), {}};
  });
  size_t cells = 0;
  for (const SheetFindings& s : findings.sheets)
    for (const ValueFinding& f : s.values) cells += f.rows.size();
  const std::string out = (dir / "findings.xlsx").string();
  double write = seconds([&] {
    write_findings_workbook(findings, *wb, std::getenv("NO_LINKS") ? "" : "in.xlsx", out);
  });
  std::printf(
      "%-12s located cells %8zu | read %7.3f s | load+check %7.3f s (%.2fx read) | findings "
      "workbook %7.3f s (%.2fx read) | file %.1f MB\n",
      name, cells, read, check, check / read, write, write / read,
      double(fs::file_size(out)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  size_t students = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  fs::path dir = fs::temp_directory_path() / ("vorn_findings_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  run_case("no findings", make_sheet(dir, students, false, 0), dir);
  run_case("few invalid", make_sheet(dir, students, false, 300), dir);
  run_case("all invalid", make_sheet(dir, students, true, 0), dir);
  fs::remove_all(dir);
  return 0;
}
