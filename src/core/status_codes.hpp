// The negative codes that carry a meaning of their own in the tables and the output files.
#pragma once

#include <string_view>

namespace vorn {

// Set by the institution: not known or not submitted (the "Unknown" quintile bin).
inline constexpr int UNKNOWN_CODE = -1;
inline constexpr std::string_view UNKNOWN_KEY = "-1";
// Set by the institution: not applicable; binned and cut like UNKNOWN_CODE.
inline constexpr int NOT_APPLICABLE_CODE = -3;
// No value is expected in this output cell (the breakdown, the level or the constraint
// excludes it).
inline constexpr int NOT_EXPECTED_CODE = -7;
// An output column the run did not produce.
inline constexpr int NOT_PRODUCED_CODE = -9;
// A derived mapping cell no rule assigned; a reported mean or cut point without a value.
inline constexpr int UNASSIGNED_CODE = -99;
inline constexpr std::string_view UNASSIGNED_KEY = "-99";
// "All values" of a dimension or subgroup during aggregation, written OVERALL_TEXT outside the
// engines; OVERALL_KEY is its key text.
inline constexpr int OVERALL_CODE = -101;
inline constexpr std::string_view OVERALL_KEY = "-101";
inline constexpr std::string_view OVERALL_TEXT = "Overall";
// A blank `sex` cell filled in by the value checks ("Not provided").
inline constexpr int SEX_NOT_PROVIDED_CODE = -103;

}  // namespace vorn
