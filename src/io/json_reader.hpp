// A small JSON reader for the one-line reports the program writes itself. Besides standard
// JSON it accepts the bare tokens NaN, Infinity and -Infinity (an empty cell is written NaN).
// Object members keep their order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace vorn {

struct JsonMember;

struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Int, Real, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
  std::string text;
  std::vector<JsonValue> items;
  // A named struct rather than std::pair: pair's constructor traits would need JsonValue complete
  // while it is still being defined, which clang rejects.
  std::vector<JsonMember> members;

  // The member named `key` of an object, or nullptr.
  const JsonValue* find(std::string_view key) const;
  // As a table cell: null and NaN missing, numbers, texts and booleans as they are; arrays and
  // objects are not cells and throw.
  Value to_value() const;
};

// One member of an object: its name and value (pair-like, so structured bindings read it too).
struct JsonMember {
  std::string first;
  JsonValue second;
};

// Parses a whole JSON text; throws std::runtime_error naming the offset on malformed input.
JsonValue parse_json(std::string_view text);

}  // namespace vorn
