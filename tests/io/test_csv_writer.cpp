#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/csv_writer.hpp"
#include "post_processing/assemble_output.hpp"

namespace vorn {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CsvWriter, FieldFormsAndQuoting) {
  Table t;
  t.set("a", Column({Value("plain"), Value("x, y"), Value("say \"hi\""), Value("two\nlines")}));
  t.set("b", Column({Value(12), Value(-7), Value(0), Value(-9)}));
  t.set("c", Column({Value(12.0), Value(3.25), Value(-99.0), Value()}));
  t.set("d,e", Column({Value(150.0), Value(1e-05), Value(200000000.0), Value(0.5)}));
  EXPECT_EQ(csv_text(t),
            "a,b,c,\"d,e\"\n"
            "plain,12,12.0,150.0\n"
            "\"x, y\",-7,3.25,1e-05\n"
            "\"say \"\"hi\"\"\",0,-99.0,200000000.0\n"
            "\"two\nlines\",-9,,0.5\n");
}

TEST(CsvWriter, NoDataFileMatchesTheTwoLineFileByteForByte) {
  const std::string expected = read_all(std::string(VORN_SOURCE_DIR) +
                                        "/tests/post_processing/data/no_data_aggregation.csv");
  ASSERT_FALSE(expected.empty());
  const auto dir = std::filesystem::temp_directory_path() / "vorn_csv_writer_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "VORN_1_2024-25_data_aggregation.csv").string();
  detail::write_aggregation_csv(path, detail::empty_export_table());
  EXPECT_EQ(read_all(path), expected);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorn
