// Keeps a library's own diagnostic lines off the console: while a capture is alive, whatever
// is written to the standard error descriptor goes to a private memory file instead (on Windows
// a temporary file of its own, removed when closed).
#pragma once

#include <string>

namespace vorn {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();  // restores standard error
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores standard error and returns what was written meanwhile.
  std::string finish();

 private:
  int saved_ = -1;    // the real standard error
  int capture_ = -1;  // where it went meanwhile
};

}  // namespace vorn
