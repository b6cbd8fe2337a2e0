/*
 * Parses JSON text by recursive descent with a single cursor, pos_, over a string_view. document
 * reads one value and then allows nothing but whitespace after it. value picks the kind of value
 * from the next non-space character, and objects and arrays call it again one level deeper. Any
 * error throws std::runtime_error naming the cursor's offset. The returned JsonValue owns its
 * texts, and find and to_value read it afterwards.
 */
#include "io/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/utf8.hpp"

namespace vorn {

namespace {

// A value inside more than 256 objects or arrays fails instead of recursing further, which bounds
// stack use.
constexpr int _MAX_DEPTH = 256;

class _Parser {
 public:
  explicit _Parser(std::string_view s) : s_(s) {}

  JsonValue document() {
    JsonValue v = value(0);
    skip_ws();
    if (pos_ != s_.size()) fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("Malformed JSON at offset ") + std::to_string(pos_) +
                             ": " + what);
  }
  void skip_ws() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  // Matches a literal at the cursor without skipping whitespace, so callers peek first; substr
  // clamps at the end, so a short tail simply does not match.
  bool take(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Every structural check goes through here, so whitespace may come before any token; running out
  // of input is an error.
  char peek() {
    skip_ws();
    if (pos_ >= s_.size()) fail("unexpected end");
    return s_[pos_];
  }

  JsonValue value(int depth) {
    if (depth > _MAX_DEPTH) fail("nesting too deep");
    JsonValue v;
    char c = peek();
    if (c == '{') {
      ++pos_;
      v.kind = JsonValue::Kind::Object;
      if (peek() == '}') {
        ++pos_;
        return v;
      }
      // Members are appended in input order, and duplicate names are all kept. After each member
      // one character is consumed: '}' ends the object and ',' loops, so {"a":1,} fails at the
      // next member-name check.
      while (true) {
        if (peek() != '"') fail("expected a member name");
        std::string key = string();
        if (peek() != ':') fail("expected ':'");
        ++pos_;
        v.members.push_back(JsonMember{std::move(key), value(depth + 1)});
        char d = peek();
        ++pos_;
        if (d == '}') return v;
        if (d != ',') fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      ++pos_;
      v.kind = JsonValue::Kind::Array;
      if (peek() == ']') {
        ++pos_;
        return v;
      }
      // A trailing comma, as in [1,], sends ']' to value, which reaches number with an empty run
      // and fails with "unexpected character".
      while (true) {
        v.items.push_back(value(depth + 1));
        char d = peek();
        ++pos_;
        if (d == ']') return v;
        if (d != ',') fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = string();
      return v;
    }
    if (take("true") || take("false")) {
      v.kind = JsonValue::Kind::Bool;
      // Both words end in 'e', but only "true" has 'u' before it ("false" has 's'), which tells
      // the two apart once either was taken.
      v.boolean = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
      return v;
    }
    if (take("null")) return v;
    if (take("NaN")) {
      v.kind = JsonValue::Kind::Real;
      v.real = std::numeric_limits<double>::quiet_NaN();
      return v;
    }
    // Tried before number so that the '-' of -Infinity is not read as a number's sign.
    bool negative = take("-Infinity");
    if (negative || take("Infinity")) {
      v.kind = JsonValue::Kind::Real;
      v.real = negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
      return v;
    }
    return number();
  }

  // Takes the longest run of digits, '.', 'e', 'E', '+' and '-', and from_chars must consume the
  // whole run. A run of digits with at most a leading '-' is tried as int64 first; one too large,
  // such as 9223372036854775808, falls back to a double.
  JsonValue number() {
    size_t start = pos_;
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        integral = false;
        ++pos_;
      } else {
        break;
      }
    }
    std::string_view digits = s_.substr(start, pos_ - start);
    if (digits.empty() || digits == "-") fail("unexpected character");
    JsonValue v;
    if (integral) {
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v.integer);
      if (ec == std::errc() && p == digits.data() + digits.size()) {
        v.kind = JsonValue::Kind::Int;
        return v;
      }
    }
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v.real);
    if (ec != std::errc() || p != digits.data() + digits.size()) fail("bad number");
    v.kind = JsonValue::Kind::Real;
    return v;
  }

  // Reads exactly four hex digits of either case, most significant first; for example, 00e9 gives
  // 0xE9.
  uint32_t hex4() {
    if (pos_ + 4 > s_.size()) fail("short \\u escape");
    uint32_t cp = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      cp <<= 4;
      if (c >= '0' && c <= '9')
        cp |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        cp |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        cp |= static_cast<uint32_t>(c - 'A' + 10);
      else
        fail("bad \\u escape");
    }
    return cp;
  }

  // Called with the cursor on the opening quote. Bytes that are not escapes are copied unchanged,
  // and the closing quote is consumed.
  std::string string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) fail("unterminated escape");
      char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            uint32_t lo = hex4();
            if (lo >= 0xDC00 && lo < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else
              pos_ = save;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

// A linear search that returns the first member with that name; members is empty for anything but
// an object, so the result there is nullptr.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [name, v] : members)
    if (name == key) return &v;
  return nullptr;
}

Value JsonValue::to_value() const {
  switch (kind) {
    case Kind::Null:
      return Value();
    case Kind::Bool:
      return Value::boolean(boolean);
    case Kind::Int:
      return Value::integer(integer);
    case Kind::Real:
      return Value::real(real);
    case Kind::String:
      return Value(text);
    default:
      throw std::runtime_error("a JSON array or object is not a cell value");
  }
}

JsonValue parse_json(std::string_view text) {
  return _Parser(text).document();
}

}  // namespace vorn
