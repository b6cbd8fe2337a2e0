// JSON texts of the check reports, in two fixed forms:
//  - one line: ", " between items, ": " after keys, non-ASCII as \u escapes, a missing cell as the
//    bare token NaN (the availability and workbook failure reports);
//  - records: the indented layout of the review and business-rule files (four spaces per level,
//    no space after a colon, "/" escaped as "\/", missing as null, reals with one to ten
//    decimals, no final line break).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// A node of a JSON document: null, a cell value, a list, or an object with keys in order.
class JsonNode {
 public:
  enum class Kind { Null, Cell, List, Object };

  JsonNode() = default;
  JsonNode(Value v) : kind_(Kind::Cell), value_(v) {}
  JsonNode(const char* s) : JsonNode(Value(s)) {}
  JsonNode(const std::string& s) : JsonNode(Value(s)) {}

  static JsonNode null() { return JsonNode(); }
  static JsonNode list(std::vector<JsonNode> items);
  static JsonNode object(std::vector<std::pair<std::string, JsonNode>> fields);

  Kind kind() const { return kind_; }
  const Value& value() const { return value_; }
  const std::vector<JsonNode>& items() const { return items_; }
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  Kind kind_ = Kind::Null;
  Value value_;
  std::vector<JsonNode> items_;  // list items, or object values in key order
  std::vector<std::string> keys_;
};

// The one-line form.
std::string json_line(const JsonNode& node);

// The records form.
std::string json_records(const JsonNode& node);

// A flat table as a list with one object per row, keys in column order.
JsonNode table_records(const Table& table);

// A flat table as the records form: an array with one object per row, keys in column order.
std::string records_json(const Table& table);

}  // namespace vorn
