// Error kinds that carry a message to the driver, which logs it and stops the run.
#pragma once

#include <stdexcept>
#include <string>

namespace vorn {

// Value or format checks of the cohort sheets failed.
class ValidationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Business rules of internal consistency failed.
class LogicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input file cannot be opened as a workbook; the message is the reader's reason.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorn
