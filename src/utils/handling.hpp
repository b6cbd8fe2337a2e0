// Shared value functions: the environment test, the cell-wise guard, CIP code normalisation and
// decimal half-up rounding.
#pragma once

#include <functional>

#include "core/table.hpp"
#include "core/value.hpp"

namespace vorn {

// True when the AWS_LAMBDA_FUNCTION_NAME environment variable exists, whatever its value.
bool running_in_lambda();

namespace detail {
// Applies `func` to every cell; a cell for which it throws gives the boolean false instead.
Column safe_apply(const Column& series, const std::function<Value(const Value&)>& func);
}  // namespace detail

// A CIP code as the text "NN.NN" (two decimals, zero-padded to at least five characters),
// or missing when the value is missing or cannot be read as a real number; a boolean is
// returned as it is, so that the value checks report it rather than a blank.
Value normalize_cip(const Value& value);

// Rounds half away from zero to `digits` decimals on the value's shortest decimal text.
// Returns an integer for 0 digits (the nearest real when the result is beyond the 64-bit
// integers), the nearest real otherwise; missing when the value is missing, not finite or its
// text is not a decimal number. Throws std::range_error when the result is beyond the range of
// reals.
Value half_up(const Value& x, int digits);

}  // namespace vorn
