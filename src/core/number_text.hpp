// Text forms of numbers shared by every writer.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// The shortest text that reads back as the same double: fixed notation with at least one digit
// after the point for magnitudes from 1e-4 up to below 1e16 ("200000000.0", "0.0001", "-2.5"),
// exponent notation outside that range ("1e+16", "1.5e-05"); "nan", "inf" and "-inf" otherwise.
std::string format_real(double v);

// The decimal digits of an integer.
std::string format_int(int64_t v);

}  // namespace vorn
