// The reader's progress reports while it parses a sheet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "io/xlsx/read/xlsx_reader.hpp"
#include "make_sample/workbook.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(XlsxProgress, ReportsEveryTenThousandRowsThenOnceDone) {
  fs::path dir = fs::temp_directory_path() / ("vorn_progress_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  sample::Options o;
  o.out = (dir / "big.xlsx").string();
  o.students = 21000;
  o.cohorts = std::vector<std::string>{"UGAdm"};
  sample::write_sample(o);

  auto wb = Workbook::open(o.out);
  std::vector<SheetProgress> seen;
  std::vector<std::string> sheets;
  wb->set_progress([&](const SheetProgress& p) {
    seen.push_back(p);
    sheets.emplace_back(p.sheet);
  });
  Table t = wb->read_table("Template_UGAdm_1920", BlockSpec{4, 0, -1, -1});
  ASSERT_EQ(t.num_rows(), 21000u);
  ASSERT_EQ(seen.size(), 3u);  // rows 10,000 and 20,000 of 21,004, then done
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].rows, 10000u * (i + 1));
    EXPECT_FALSE(seen[i].done);
    EXPECT_GT(seen[i].bytes_read, i ? seen[i - 1].bytes_read : 0u);
    EXPECT_LT(seen[i].bytes_read, seen[i].bytes_total);
  }
  EXPECT_TRUE(seen[2].done);
  EXPECT_EQ(seen[2].rows, 21004u);
  EXPECT_EQ(seen[2].bytes_read, seen[2].bytes_total);
  for (const std::string& s : sheets) EXPECT_EQ(s, "Template_UGAdm_1920");

  // A parsed sheet is kept: reading it again reports nothing; a small sheet only its end.
  seen.clear();
  wb->read_table("Template_UGAdm_1920", BlockSpec{4, 0, 1, 5});
  EXPECT_TRUE(seen.empty());
  wb->read_cell("Instructions_19-20", "B24");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].done);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorn
