/*
 * Checks parse_json against the shape of the availability report: object members keep their order,
 * string escapes become UTF-8, NaN and null both become missing values, and integer literals stay
 * integers. Malformed text and text nested too deeply must fail with std::runtime_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "io/json_reader.hpp"

namespace vorn {
namespace {

TEST(JsonReader, ReadsTheAvailabilityReportForm) {
  JsonValue v = parse_json(
      "{\"notes\": \"caf\\u00e9 \\u2013 x\", \"data\": [{\"Cohort\": \"A\", \"n\": NaN, \"k\": 12, "
      "\"r\": -1.5e2, \"b\": true, \"z\": null}], \"e\": [], \"o\": {}}");
  ASSERT_EQ(v.kind, JsonValue::Kind::Object);
  EXPECT_EQ(v.members[0].first, "notes");
  EXPECT_EQ(v.find("notes")->text, "caf\xC3\xA9 \xE2\x80\x93 x");
  const JsonValue& rec = v.find("data")->items.at(0);
  std::vector<std::string> keys;
  for (const auto& m : rec.members) keys.push_back(m.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"Cohort", "n", "k", "r", "b", "z"}));
  // NaN is taken as a bare token, which plain JSON does not allow, and to_value turns it into the
  // same missing value as null.
  EXPECT_TRUE(rec.find("n")->to_value().is_missing());
  EXPECT_EQ(rec.find("k")->to_value(), Value(12));
  EXPECT_TRUE(rec.find("k")->to_value().is_int());
  EXPECT_EQ(rec.find("r")->to_value(), Value(-150.0));
  EXPECT_TRUE(rec.find("z")->to_value().is_missing());
  EXPECT_TRUE(rec.find("b")->boolean);
  EXPECT_TRUE(v.find("e")->items.empty());
  EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(JsonReader, RejectsMalformedInput) {
  for (const char* bad :
       {"", "{", "{\"a\" 1}", "[1,]", "\"open", "{\"a\": 1} x", "tru", "-", "\"\\u12\"", "[1 2]"})
    EXPECT_THROW(parse_json(bad), std::runtime_error) << bad;
  // Ten thousand unclosed brackets must end in runtime_error, like any other malformed input, and
  // not in a crash.
  std::string deep(10000, '[');
  EXPECT_THROW(parse_json(deep), std::runtime_error);
}

TEST(JsonReader, SurrogatePairsBecomeOneCharacter) {
  // The two escapes are a high and a low surrogate, so they must join into one four-byte UTF-8
  // character, not two three-byte ones.
  EXPECT_EQ(parse_json("\"\\ud83d\\ude00\"").text, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vorn
