/*
 * Text forms of reals and integers, with reals built from the shortest round-trip digits.
 */
#include "core/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorn {

std::string format_real(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

  // Shortest round-trip digits and decimal exponent, from the scientific form.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp10 = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  // digits = d1 d2 ... dn, value = 0.d1...dn * 10^(exp10 + 1)
  std::string out = neg ? "-" : "";
  // The decimal exponent picks the form: 1234.5 gives digits 12345 and exponent 3, so 4 digits go
  // before the point; 0.00012 gives exponent -4, so the text is "0." then three zeros then 12;
  // 1e-05 falls outside the range and gets exponent notation.
  if (exp10 >= -4 && exp10 < 16) {
    int point = exp10 + 1;  // digits before the decimal point
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<size_t>(point));
      out += '.';
      out += digits.substr(static_cast<size_t>(point));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char ebuf[16];
  // The exponent takes a sign and at least two digits, as in 1.5e-05 or 1e+16.
  std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
  return out + ebuf;
}

std::string format_int(int64_t v) {
  return std::to_string(v);
}

}  // namespace vorn
