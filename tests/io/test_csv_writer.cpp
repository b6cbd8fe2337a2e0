#include <gtest/gtest.h>

#include <cstdint>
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

// Cells of different kinds that share their stored bits (the integer 0, the real 0.0, false, an
// integer equal to a text's interned id), repeated and alternating down one column, each keep
// their own text.
TEST(CsvWriter, RepeatedCellsOfEveryKindKeepTheirOwnText) {
  const Value label("$0-$30,000");
  const Value overall("Overall");
  struct Case {
    Value cell;
    std::string field;
  };
  const Case cases[] = {
      {Value(0), "0"},
      {Value(0.0), "0.0"},
      {Value(-0.0), "-0.0"},
      {Value::boolean(false), "False"},
      {Value::boolean(true), "True"},
      {Value(1), "1"},
      {Value(1.0), "1.0"},
      {Value(-7), "-7"},
      {Value(-7.0), "-7.0"},
      {Value(2.5), "2.5"},
      {Value(1e16), "1e+16"},
      {Value(), ""},
      {overall, "Overall"},
      {Value::integer(overall.id()), std::to_string(overall.id())},
      {label, "\"$0-$30,000\""},
      {Value::integer(label.id()), std::to_string(label.id())},
      {Value::tuple({"a", "b"}), "\"('a', 'b')\""},
      {Value::integer(INT64_MIN), "-9223372036854775808"},
  };
  // Every case next to every other, in both orders and repeated, so that each text is made once
  // and then reused beside cells that could be mistaken for it.
  std::vector<Value> cells;
  std::string expected = "v\n";
  for (const Case& a : cases)
    for (const Case& b : cases)
      for (const Case* c : {&a, &b, &a, &a, &b}) {
        cells.push_back(c->cell);
        expected += c->field + "\n";
      }
  Table t;
  t.set("v", Column(cells));
  EXPECT_EQ(csv_text(t), expected);
}

TEST(CsvWriter, PartsEndToEndAreTheWholeFile) {
  // Row counts below, at and above the number of parts and the writer's block of rows, with and
  // without the label row, and a column filled with one value.
  Column a, b;
  std::vector<Value> av, bv;
  for (int r = 0; r < 1000; ++r) {
    av.push_back(r % 7 ? Value(r) : Value());
    bv.push_back(Value(r % 3 ? "x, y" : "z"));
  }
  a = Column::infer(av);
  b = Column(bv);
  for (bool labels : {false, true})
    for (size_t rows : {0, 1, 3, 4, 5, 255, 256, 257, 1000})
      for (size_t parts : {1, 2, 4, 16}) {
        std::vector<CsvColumn> columns = {
            {"a", labels ? std::optional<Value>(Value("A")) : std::nullopt, &a, Value()},
            {"b", std::nullopt, &b, Value()},
            {"fill", labels ? std::optional<Value>(Value("F")) : std::nullopt, nullptr, Value(-9)}};
        std::string joined;
        for (size_t i = 0; i < parts; ++i) joined += aggregation_csv_part(columns, rows, i, parts);
        EXPECT_EQ(joined, aggregation_csv_text(columns, rows))
            << "labels " << labels << " rows " << rows << " parts " << parts;
      }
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
