// Extreme amounts in the aid and tuition columns: sums and means come out as correct figures
// (integers while they fit 64 bits, reals beyond), or the run stops loudly; never a wrapped or
// clamped integer in the aggregation file or the review workbook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/xlsx_inspect.hpp"
#include "e2e_support.hpp"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::split_lines;

const std::string YEAR = "2019-20";
const std::string CSV = "out/VORN_999999_2019-20_data_aggregation.csv";
const std::string REPORT = "out/VORN_999999_2019-20_ir_report.xlsx";

// Texts of a wrapped or clamped 64-bit figure.
const std::vector<std::string> CLAMPED = {"9223372036854775807", "-9223372036854775808",
                                          "9.223372036854776e+18"};

std::string sample(const TempDir& dir, const std::vector<std::string>& amounts) {
  std::vector<std::string> args = {"--year", YEAR, "--students", "60",
                                   "--seed", "7",  "--cohorts",  "UGAdm"};
  for (const std::string& a : amounts) {
    args.push_back("--amount");
    args.push_back(a);
  }
  return make_sample(dir, "in.xlsx", args);
}

struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  size_t col(const std::string& name) const {
    for (size_t c = 0; c < header.size(); ++c)
      if (header[c] == name) return c;
    throw std::out_of_range("no column " + name);
  }
};

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out.push_back(cur);
  return out;
}

Csv read_csv(const std::string& path) {
  std::string text = read_file(path);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  Csv csv;
  for (const std::string& line : split_lines(text)) {
    if (line.empty()) continue;
    if (csv.header.empty())
      csv.header = split_fields(line);
    else
      csv.rows.push_back(split_fields(line));
  }
  return csv;
}

bool is_status(double v) {
  return v == 0 || v == -7 || v == -9 || v == -99;
}

// Every number of the file and of the review workbook: no wrapped figure (status codes are the
// only negatives) and none of the clamped figures unless the amount itself is int64 max.
void expect_no_wrapped_figure(const TempDir& dir, bool int64_max_ok) {
  Csv csv = read_csv(dir / CSV);
  for (const auto& row : csv.rows)
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string& f = row[c];
      if (!int64_max_ok) {
        for (const std::string& bad : CLAMPED) EXPECT_NE(f, bad) << csv.header[c];
      }
      EXPECT_NE(f, "-9223372036854775808") << csv.header[c];
      char* end = nullptr;
      double v = std::strtod(f.c_str(), &end);
      if (!f.empty() && *end == '\0') {
        EXPECT_TRUE(std::isfinite(v)) << csv.header[c] << " " << f;
        EXPECT_GE(v, -103) << csv.header[c] << " " << f;
      }
    }
  testing::WorkbookFacts wb = testing::inspect_xlsx(dir / REPORT);
  ASSERT_GT(wb.sheets.size(), 1u);
  for (const auto& sheet : wb.sheets)
    for (const auto& [pos, facts] : sheet.cells) {
      if (facts.value.empty() || facts.value[0] != '#') continue;
      const std::string num = facts.value.substr(1);
      double v = std::strtod(num.c_str(), nullptr);
      EXPECT_TRUE(std::isfinite(v)) << sheet.name << " " << facts.value;
      EXPECT_GE(v, -103) << sheet.name << " " << testing::cell_name(pos.first, pos.second);
      if (!int64_max_ok) {
        EXPECT_NE(v, 9223372036854775807.0) << sheet.name << " " << num;
      }
    }
}

// The sums of `stem` are whole multiples of the amount, as the double nearest the exact sum;
// its means lie between 0 and the amount.
void expect_multiples(const Csv& csv, const std::string& stem, __int128 amount) {
  const size_t s = csv.col(stem + "_sum"), m = csv.col(stem + "_mean");
  const double a = static_cast<double>(amount);
  size_t real_sums = 0;
  for (const auto& row : csv.rows) {
    double sum = std::strtod(row[s].c_str(), nullptr);
    if (!row[s].empty() && !is_status(sum)) {
      long k = std::lround(sum / a);
      ASSERT_GE(k, 1) << stem << " " << row[s];
      EXPECT_EQ(sum, static_cast<double>(amount * k)) << stem << " " << row[s];
      real_sums += k > 1;
    }
    double mean = std::strtod(row[m].c_str(), nullptr);
    if (!row[m].empty() && !is_status(mean)) {
      EXPECT_GT(mean, 0) << stem << " " << row[m];
      EXPECT_LE(mean, a) << stem << " " << row[m];
    }
  }
  EXPECT_GT(real_sums, 0u) << "no sum of several " << stem << " amounts";
}

TEST(ExtremeAmounts, Int64MaxAidSumsAreRealsNotWrapped) {
  TempDir dir;
  const std::string max = "9223372036854775807";
  std::string in = sample(dir, {"needaid_award=" + max, "needaid_recd=" + max});
  ProgramResult r = run_vorn(dir, in, YEAR);
  ASSERT_EQ(r.status, 0) << r.err;
  Csv csv = read_csv(dir / CSV);
  const __int128 amount = INT64_MAX;
  expect_multiples(csv, "needaid_award", amount);
  expect_multiples(csv, "needaid_recd", amount);
  // A sum of several such amounts is beyond 64 bits: written as a real.
  const size_t s = csv.col("needaid_award_sum");
  bool real_seen = false;
  for (const auto& row : csv.rows) real_seen = real_seen || row[s].find("e+") != std::string::npos;
  EXPECT_TRUE(real_seen);
  expect_no_wrapped_figure(dir, true);
}

TEST(ExtremeAmounts, AmountsBeyondTheIntegersAreExactReals) {
  TempDir dir;
  std::string in = sample(dir, {"needaid_award=1e19", "needaid_recd=1e19", "tuit_fees=1e308"});
  ProgramResult r = run_vorn(dir, in, YEAR);
  ASSERT_EQ(r.status, 0) << r.err;
  Csv csv = read_csv(dir / CSV);
  const __int128 amount = static_cast<__int128>(10000000000000000000ull);
  expect_multiples(csv, "needaid_award", amount);
  expect_multiples(csv, "needaid_recd", amount);
  // Tuition has means only: 1e308 each, never clamped.
  const size_t t = csv.col("tuit_fees_mean");
  size_t means = 0;
  for (const auto& row : csv.rows) {
    double v = std::strtod(row[t].c_str(), nullptr);
    if (row[t].empty() || is_status(v)) continue;
    EXPECT_EQ(row[t], "1e+308");
    ++means;
  }
  EXPECT_GT(means, 0u);
  expect_no_wrapped_figure(dir, false);
}

TEST(ExtremeAmounts, ASumBeyondTheRealsStopsTheRunLoudly) {
  TempDir dir;
  std::string in = sample(dir, {"needaid_award=1e308", "needaid_recd=1e308"});
  ProgramResult r = run_vorn(dir, in, YEAR);
  EXPECT_EQ(r.status, 1) << r.err;  // an orderly stop with an ERROR line
  EXPECT_NE(r.err.find("ERROR:vorn_scripts.main:Cannot aggregate '"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is beyond the largest real number"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / CSV));
  EXPECT_FALSE(fs::exists(dir / REPORT));
}

TEST(ExtremeAmounts, InfiniteAmountsAreInvalidValues) {
  for (const char* text : {"inf", "1e999"}) {
    TempDir dir;
    std::string in = sample(dir, {std::string("needaid_award=") + text});
    ProgramResult r = run_vorn(dir, in, YEAR);
    EXPECT_EQ(r.status, 1) << r.err;  // the value-check stop
    std::vector<ReviewRow> want = passed_rows(YEAR, {"UGAdm"});
    for (ReviewRow& row : want)
      if (row.column == "needaid_award") {
        row.status = "Invalid values found";
        row.list = std::vector<std::string>{"\"inf\""};
        row.resolution = RECODE;
      }
    EXPECT_EQ(read_file(dir / "out/review_file.json"), review_json(want)) << text;
    EXPECT_NE(r.err.find(error(VALUE_STOP)), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / CSV));
  }
}

}  // namespace
}  // namespace vorn::e2e
