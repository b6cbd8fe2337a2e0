#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "io/json_writer.hpp"

namespace vorn {
namespace {

// The keys come out in the order given here, and the expected text below depends on that order.
JsonNode record(const char* column, const char* status, JsonNode invalid, const char* resolution) {
  return JsonNode::object({{"Column", column},
                           {"Status", status},
                           {"Invalid Values", std::move(invalid)},
                           {"Resolution", resolution},
                           {"dataset", "UGAdm"}});
}

TEST(JsonRecords, LaysOutRecordsWithNestedLists) {
  JsonNode doc = JsonNode::list(
      {record("sat_math", "Missing from DataFrame", JsonNode::null(),
              "Please verify that this column is included and correctly named in the input data."),
       record("race_eth", "Invalid values found",
              JsonNode::list({Value(9.0), Value("blanks / null values")}),
              "Please correct or recode values to match the expected categories.")});
  const std::string want = R"([
    {
        "Column":"sat_math",
        "Status":"Missing from DataFrame",
        "Invalid Values":null,
        "Resolution":"Please verify that this column is included and correctly named in the input data.",
        "dataset":"UGAdm"
    },
    {
        "Column":"race_eth",
        "Status":"Invalid values found",
        "Invalid Values":[
            9.0,
            "blanks \/ null values"
        ],
        "Resolution":"Please correct or recode values to match the expected categories.",
        "dataset":"UGAdm"
    }
])";
  EXPECT_EQ(json_records(doc), want);
}

TEST(JsonRecords, EmptyArrayKeepsABlankLine) {
  // An empty list is "[", an empty line, then "]", not "[]". A table whose columns have no rows
  // prints the same, so having columns makes no difference.
  EXPECT_EQ(json_records(JsonNode::list({})), "[\n\n]");
  Table t;
  for (const char* name : {"Driver", "Dependent", "Rule", "Violations"}) t.set(name, Column());
  EXPECT_EQ(records_json(t), "[\n\n]");
}

TEST(JsonRecords, WritesFlatTablesCellByCell) {
  Table t;
  t.set("Driver", Column({Value("adm_stat"), Value("needaid_award")}));
  t.set("Violations", Column({Value(3), Value(1)}, Dtype::Int));
  // Value() in a Real column is missing and prints as null here, whereas json_line would print
  // NaN.
  t.set("Share", Column({Value(0.5), Value()}, Dtype::Real));
  EXPECT_EQ(records_json(t), R"([
    {
        "Driver":"adm_stat",
        "Violations":3,
        "Share":0.5
    },
    {
        "Driver":"needaid_award",
        "Violations":1,
        "Share":null
    }
])");
}

TEST(JsonRecords, RealsHaveOneToTenDecimals) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{9.0, "9.0"},
               {-3.0, "-3.0"},
               {0.0, "0.0"},
               {0.1, "0.1"},
               {2.675, "2.675"},
               {250.5, "250.5"},
               {1.23456789012345, "1.2345678901"},
               {0.99999999999, "1.0"},
               {-0.00000000004, "-0.0"},
               {123456789.125, "123456789.125"},
               {1e17, "1e+17"},
               {1e-16, "1e-16"}};
  for (const auto& c : cases) EXPECT_EQ(json_records(JsonNode(Value(c.v))), c.want) << c.v;
}

TEST(JsonRecords, EscapesSlashesControlsAndNonAscii) {
  EXPECT_EQ(
      json_records(JsonNode("a/b \"q\" \\ \n\t\x01 caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80")),
      R"("a\/b \"q\" \\ \n\t\u0001 caf\u00e9 \u2013 \ud83d\ude00")");
  EXPECT_EQ(json_records(JsonNode(Value::boolean(true))), "true");
  EXPECT_EQ(json_records(JsonNode(Value())), "null");
  // A tuple prints as a list, with one element on each indented line.
  EXPECT_EQ(json_records(JsonNode(Value::tuple({"3", "Law"}))), "[\n    \"3\",\n    \"Law\"\n]");
  EXPECT_EQ(json_line(JsonNode(Value::tuple({"3", "Law"}))), R"(["3", "Law"])");
}

TEST(JsonLine, UsesSpacedSeparatorsAndTheNaNToken) {
  JsonNode doc = JsonNode::object(
      {{"meta", "Availability for 2019-20."},
       {"notes", "Fall census \xe2\x80\x93 a/b"},
       {"data", JsonNode::list({JsonNode::object({{"Cohort", "UG (UGAdm_1920)"},
                                                  {"Able to provide?", "Yes"},
                                                  {"If No, please explain:", Value()}}),
                                JsonNode::object({{"n", Value(5)}, {"r", Value(2.5)}})})},
       {"flag", JsonNode::null()}});
  std::string got = json_line(doc);
  // In json_line the missing "If No, please explain:" value becomes NaN while JsonNode::null()
  // stays null; the slash is left bare but the en dash is still escaped.
  EXPECT_EQ(got, R"x({"meta": "Availability for 2019-20.", "notes": "Fall census \u2013 a/b", )x"
                 R"x("data": [{"Cohort": "UG (UGAdm_1920)", "Able to provide?": "Yes", )x"
                 R"x("If No, please explain:": NaN}, {"n": 5, "r": 2.5}], "flag": null})x");
  // Apart from the NaN token it is plain JSON.
  std::string parsable = got;
  // With the single NaN swapped for null the line is valid JSON for nlohmann::json, and the parsed
  // note must equal the original UTF-8 text.
  parsable.replace(parsable.find("NaN"), 3, "null");
  EXPECT_EQ(nlohmann::json::parse(parsable)["notes"], "Fall census \xe2\x80\x93 a/b");
  EXPECT_EQ(json_line(JsonNode(Value(1e-05))), "1e-05");
  EXPECT_EQ(json_line(JsonNode("tab\there \x7f")), R"("tab\there \u007f")");
}

}  // namespace
}  // namespace vorn
