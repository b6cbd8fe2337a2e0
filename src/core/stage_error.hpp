// An orderly stop of a pipeline stage on a workbook that cannot be processed as it stands; the
// message is the text the driver logs as its ERROR line before it stops.
#pragma once

#include <stdexcept>

namespace vorn {

class StageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorn
