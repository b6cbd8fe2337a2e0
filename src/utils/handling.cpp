/*
 * Number and text helpers: blank stripping, CIP code normalising, a per-cell apply that turns
 * thrown errors into false, and half_up rounding. half_up writes its value as decimal text, parses
 * that text into sign, digit string and exponent, and rounds by cutting the digit string instead
 * of using binary arithmetic. For example, 2.675 to two digits gives 2.68, provided format_real
 * writes "2.675". Only the final text is converted back, through from_chars or strtod.
 */
#include "utils/handling.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/number_text.hpp"

namespace vorn {
namespace {

std::string _strip(std::string_view s) {
  size_t b = 0, e = s.size();
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// A decimal number as sign, digit string and power of ten: value = ±digits × 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exponent = 0;
};

bool _parse_decimal(std::string_view text, Decimal& out) {
  std::string s;
  // Underscores are dropped before parsing, so "1_000" reads as 1000.
  for (char c : _strip(text))
    if (c != '_') s += c;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  bool seen_digit = false, seen_point = false;
  // frac counts the digits after the point and is taken off the exponent. For example, "12.5e1"
  // gives digits "125" with exponent 1 − 1 = 0, that is 125.
  long frac = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      out.digits += c;
      seen_digit = true;
      if (seen_point) ++frac;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      // Any other character ends the mantissa, so a second point leads to a rejection below
      // because it is not 'e'.
      break;
    }
  }
  if (!seen_digit) return false;
  long exp = 0;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      // Exponent digits stop accumulating past 100000, which keeps `long` from overflowing on very
      // long exponents.
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  out.exponent = exp - frac;
  return true;
}

// The shortest decimal text of a value, or false when it has none.
bool _decimal_text(const Value& x, std::string& out) {
  switch (x.kind()) {
    case Value::Kind::Int:
      out = format_int(x.as_int());
      return true;
    case Value::Kind::Real:
      if (!std::isfinite(x.as_real())) return false;
      out = format_real(x.as_real());
      return true;
    case Value::Kind::Text:
      out = x.as_text();
      return true;
    default:
      return false;
  }
}

// The double nearest a decimal text; throws std::range_error when it is beyond the range of
// doubles, so that no infinity stands in for a rounded figure.
Value _finite_real(const std::string& text) {
  double d = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(d))
    throw std::range_error("half_up: " + text + " is beyond the range of reals");
  return Value::real(d);
}

}  // namespace

bool running_in_lambda() {
  return std::getenv("AWS_LAMBDA_FUNCTION_NAME") != nullptr;
}

namespace detail {
Column safe_apply(const Column& series, const std::function<Value(const Value&)>& func) {
  std::vector<Value> out;
  out.reserve(series.size());
  for (const Value& v : series.cells()) {
    try {
      out.push_back(func(v));
    } catch (const std::exception&) {
      // Any std::exception from `func` becomes false in that cell; other throws propagate.
      out.push_back(Value::boolean(false));
    }
  }
  return Column::infer(std::move(out));
}
}  // namespace detail

Value normalize_cip(const Value& value) {
  // A boolean is no code: kept as it is, the value checks list it as typed.
  if (value.is_bool()) return value;
  double d;
  if (value.is_number()) {
    d = value.number();
  } else if (value.is_text()) {
    std::string s = _strip(value.as_text());
    if (s.empty()) return Value();
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    // Trailing characters make the whole text non-numeric, so the result is missing.
    if (end != s.c_str() + s.size()) return Value();
  } else {
    return Value();
  }
  if (std::isnan(d)) return Value();
  if (std::isinf(d)) return Value(std::string(d < 0 ? "-0inf" : "00inf"));
  char buf[512];
  // Two decimals, zero-padded to a width of five: 5 gives "05.00", 11.1 gives "11.10" and 123.456
  // gives "123.46".
  std::snprintf(buf, sizeof buf, "%05.2f", d);
  return Value(std::string(buf));
}

Value half_up(const Value& x, int digits) {
  std::string text;
  if (!_decimal_text(x, text)) return Value();
  Decimal dec;
  if (!_parse_decimal(text, dec)) return Value();

  // Scaled integer N = round(value × 10^digits), as a digit string.
  std::string n = dec.digits;
  // shift is the number of zeros to append when it is non-negative, or the number of digits to
  // drop when it is negative.
  long shift = dec.exponent + digits;
  if (shift >= 0) {
    n.append(static_cast<size_t>(shift), '0');
  } else {
    size_t cut = static_cast<size_t>(-shift);
    bool up;
    // Every digit is dropped, so the value is below half of the last kept place. For example, 4e-5
    // to two digits gives 0.
    if (cut > n.size()) {
      up = false;
      n = "0";
    } else {
      // The magnitude rounds half up and the sign is added afterwards, so −2.5 to zero digits
      // gives −3.
      up = n[n.size() - cut] >= '5';
      n.resize(n.size() - cut);
      if (n.empty()) n = "0";
    }
    if (up) {
      int k = static_cast<int>(n.size()) - 1;
      while (k >= 0 && n[static_cast<size_t>(k)] == '9') n[static_cast<size_t>(k--)] = '0';
      if (k < 0)
        n.insert(n.begin(), '1');
      else
        ++n[static_cast<size_t>(k)];
    }
  }
  size_t nz = n.find_first_not_of('0');
  n = nz == std::string::npos ? "0" : n.substr(nz);

  if (digits <= 0) {
    std::string t;
    // A result that rounds to zero has no sign, so −0.4 to zero digits gives 0.
    if (dec.negative && n != "0") t.push_back('-');
    t.append(n);
    // Negative digits round to tens, hundreds and so on. For example, 1234 to −2 digits drops "34"
    // and pads to 1200.
    if (digits < 0) t.append(static_cast<size_t>(-digits), '0');
    int64_t whole = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), whole);
    // A result that fits in 64 bits is an integer; a larger one becomes the nearest real.
    if (ec == std::errc() && end == t.data() + t.size()) return Value::integer(whole);
    // Beyond the 64-bit integers: the nearest real, never a clamped integer.
    return _finite_real(t);
  }
  // Zeros are padded on the left so that at least one digit sits before the point: "5" with two
  // digits becomes "005", which reads as 0.05.
  if (n.size() <= static_cast<size_t>(digits))
    n.insert(0, static_cast<size_t>(digits) + 1 - n.size(), '0');
  std::string t;
  if (dec.negative) t.push_back('-');
  t.append(n, 0, n.size() - static_cast<size_t>(digits));
  t.push_back('.');
  t.append(n, n.size() - static_cast<size_t>(digits), std::string::npos);
  return _finite_real(t);
}

}  // namespace vorn
