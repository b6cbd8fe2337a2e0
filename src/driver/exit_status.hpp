// Exit statuses of the program and the signal that ends a run in an orderly way.
#pragma once

namespace vorn {

// The run completed (an empty dataset included) or the user stopped it at a confirmation.
inline constexpr int STATUS_DONE = 0;
// An orderly failure stop: missing input, unusable workbook or output folder, failed checks.
inline constexpr int STATUS_FAILED = 1;
// The command line could not be understood.
inline constexpr int STATUS_USAGE = 2;
// Anything unexpected: the message goes to standard error.
inline constexpr int STATUS_UNEXPECTED = 3;

// Thrown to end the run in an orderly way; whoever throws it has already written its log line.
struct StopRun {
  int status = STATUS_DONE;
};

}  // namespace vorn
