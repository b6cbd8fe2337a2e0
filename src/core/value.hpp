// A cell of a table: missing, integer, real, text, tuple of texts or boolean.
//
// Values compare by value: an integer equals the real of the same value, a text equals only the
// same text, a tuple equals an equal tuple, and missing equals nothing (itself included). Hashing
// agrees with that equality (an integral real hashes like the integer). Texts and tuples are
// interned, so a Value is 16 bytes, copies are cheap and text equality is an id comparison.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

using TextId = uint32_t;

// Process-wide pools of interned texts and tuples, shared by all threads: interning may happen
// on any thread, and an id means the same text everywhere.
TextId intern_text(std::string_view s);
const std::string& text_of(TextId id);
TextId intern_tuple(const std::vector<std::string>& parts);
const std::vector<std::string>& tuple_of(TextId id);

// Integral types that a value is not made from directly (only bool, int, long and long long).
template <class T>
concept ConvertsSilently = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, int> &&
                           !std::same_as<T, long> && !std::same_as<T, long long>;

class Value {
 public:
  enum class Kind : uint8_t { Missing, Int, Real, Text, Tuple, Bool };

  Value() : kind_(Kind::Missing), i_(0) {}
  Value(int v) : kind_(Kind::Int), i_(v) {}
  Value(long v) : kind_(Kind::Int), i_(v) {}
  Value(long long v) : kind_(Kind::Int), i_(v) {}
  // A boolean stays a boolean (it is not promoted to an integer).
  Value(bool b) : kind_(Kind::Bool), i_(b ? 1 : 0) {}
  // Other integral types and pointers would convert silently (a char to an integer, a pointer
  // to a boolean): they must be converted by the caller.
  template <ConvertsSilently T>
  Value(T) = delete;
  template <class T>
  Value(const T*) = delete;
  // A NaN real is missing: there is one notion of an empty cell.
  Value(double v);
  Value(const char* s) : kind_(Kind::Text), id_(intern_text(s)) {}
  Value(std::string_view s) : kind_(Kind::Text), id_(intern_text(s)) {}
  Value(const std::string& s) : kind_(Kind::Text), id_(intern_text(s)) {}

  static Value missing() { return Value(); }
  static Value integer(int64_t v) { return Value(static_cast<long long>(v)); }
  static Value real(double v) { return Value(v); }
  static Value text(std::string_view s) { return Value(s); }
  static Value tuple(const std::vector<std::string>& parts);
  static Value boolean(bool b);
  static Value from_text_id(TextId id);

  Kind kind() const { return kind_; }
  bool is_missing() const { return kind_ == Kind::Missing; }
  bool is_int() const { return kind_ == Kind::Int; }
  bool is_real() const { return kind_ == Kind::Real; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Real; }
  bool is_text() const { return kind_ == Kind::Text; }
  bool is_tuple() const { return kind_ == Kind::Tuple; }
  bool is_bool() const { return kind_ == Kind::Bool; }

  // Typed reads: each asks for its kind (checked in debug builds).
  int64_t as_int() const {  // Int or Bool
    assert((is_int() || is_bool()) && "as_int on a value that is not an integer");
    return i_;
  }
  double as_real() const {  // Real
    assert(is_real() && "as_real on a value that is not a real");
    return d_;
  }
  bool as_bool() const {  // Bool
    assert(is_bool() && "as_bool on a value that is not a boolean");
    return i_ != 0;
  }
  TextId id() const {  // Text or Tuple
    assert((is_text() || is_tuple()) && "id on a value that is not a text or a tuple");
    return id_;
  }
  const std::string& as_text() const;                // Text only
  const std::vector<std::string>& as_tuple() const;  // Tuple only

  // A number (Int, Real or Bool) as a double; NaN for everything else.
  double number() const;
  // Read as a number: numbers unchanged, a text holding a decimal number becomes that number
  // (an integer when it is written as one), everything else missing. Booleans count as numbers.
  Value to_number() const;
  // The text form: an integer's digits, a real's shortest round-trip text ("7.0"), a text
  // unchanged, a boolean "True"/"False", a tuple as "('a', 'b')", missing as "nan".
  std::string to_text() const;

  // Equality by value; missing equals nothing. Two texts, the common case, compare by id here.
  bool operator==(const Value& o) const {
    if (kind_ == Kind::Text && o.kind_ == Kind::Text) return id_ == o.id_;
    return _equals(o);
  }
  bool operator!=(const Value& o) const { return !(*this == o); }
  // Equality for grouping and joins: like ==, but missing equals missing.
  bool same_key(const Value& o) const { return (is_missing() && o.is_missing()) || *this == o; }
  size_t hash() const;

 private:
  bool _equals(const Value& o) const;

  Kind kind_;
  union {
    int64_t i_;  // Int; Bool as 0 or 1
    double d_;
    TextId id_;
  };
};

static_assert(sizeof(Value) == 16);

// Hash and equality functors for hash maps keyed by values (missing groups with missing).
struct ValueHash {
  size_t operator()(const Value& v) const { return v.hash(); }
};
struct ValueKeyEq {
  bool operator()(const Value& a, const Value& b) const { return a.same_key(b); }
};

// Parses a whole text (surrounding white space allowed) as a decimal number; missing otherwise.
Value parse_number(std::string_view s);

}  // namespace vorn
