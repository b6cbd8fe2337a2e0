// Generates the student rows of one cohort sheet, with the faults asked for, and hands them to a
// sink one row at a time (so a million students need no more memory than one row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "make_sample/faults.hpp"
#include "make_sample/model.hpp"

namespace vorn::sample {

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void header(const std::vector<std::string>& names) = 0;
  virtual void row(const std::vector<Cell>& cells) = 0;
};

struct CohortSpec {
  const DatasetGen* gen = nullptr;
  size_t students = 0;
  uint64_t seed = 0;
  std::vector<Fault> faults;  // this cohort's faults (dataset already resolved)
};

// Writes the header and rows of the cohort to `sink`. Returns notes about faults that found
// nothing to change (for example a rule violation in a cohort without a not-admitted student).
// Throws std::invalid_argument for a fault column the cohort does not have.
std::vector<std::string> generate_cohort(const CohortSpec& spec, const YearInfo& yi, RowSink& sink);

}  // namespace vorn::sample
