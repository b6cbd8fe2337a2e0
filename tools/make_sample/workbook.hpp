// Writes a whole sample template workbook: the Instructions sheet of the academic year and one
// sheet per cohort of that year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "make_sample/faults.hpp"

namespace vorn::sample {

inline constexpr const char* DEFAULT_NOTES =
    "Data pulled from the student information system \xE2\x80\x93 fall census snapshot.";

struct Options {
  std::string year = "2019-20";
  std::string out;
  uint64_t seed = 1;
  size_t students = 1000;  // over all cohorts that hold data
  // Datasets marked available and filled; unset: every cohort of the year.
  std::optional<std::vector<std::string>> cohorts;
  std::vector<Fault> faults;
  std::string notes = DEFAULT_NOTES;  // empty: no notes cell
  // Rows of the Instructions availability table that are filled; the rows below stay blank.
  // Unset: every row.
  std::optional<size_t> table_rows;
  // Nothing below the availability table (no notes label, no notes): the sheet ends there.
  bool end_after_table = false;
  // (column, text): every positive amount of the column, in every cohort sheet that has it, is
  // written as that text instead (for extreme figures such as "9223372036854775807" or "inf").
  std::vector<std::pair<std::string, std::string>> amounts;
};

// Writes the workbook to options.out (through a temporary file renamed into place). Returns
// notes about faults that found nothing to change. Throws std::invalid_argument for options
// that do not fit the year, std::runtime_error when the file cannot be written.
std::vector<std::string> write_sample(const Options& options);

}  // namespace vorn::sample
