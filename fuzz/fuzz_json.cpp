// Fuzz target: the small JSON reader. Malformed text must end in std::runtime_error; parsed
// values are walked and turned into cells where they can be.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "io/json_reader.hpp"

namespace {

void _walk(const vorn::JsonValue& v) {
  using Kind = vorn::JsonValue::Kind;
  if (v.kind == Kind::Array) {
    for (const auto& item : v.items) _walk(item);
  } else if (v.kind == Kind::Object) {
    for (const auto& [name, member] : v.members) {
      if (v.find(name) == nullptr) __builtin_trap();  // every member is found by its own name
      _walk(member);
    }
  } else {
    (void)v.to_value();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    _walk(vorn::parse_json(text));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
