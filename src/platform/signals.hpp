// How the process learns that its environment ends it, and how work on shared state keeps out
// of the way of the handler that cleans up. On POSIX systems SIGHUP, SIGINT and SIGTERM end a
// run: the handler runs on whichever thread the signal interrupts, so a thread holds the signals
// back while it changes what the handler reads. On Windows Ctrl-C, Ctrl-Break and closing the
// console end a run: the handler runs on a thread of its own, and there is nothing to hold back.
#pragma once

namespace vorn {

// What the handler does before the process ends; async-signal-safe.
using CleanUp = void (*)() noexcept;

// Installs the handling for the life of the process. POSIX: each termination signal runs
// `clean_up`, then ends the process by the same signal with its default action (status 128 +
// signal number); a signal ignored when the program started stays ignored. SIGXFSZ is ignored,
// so a write that crosses a file-size limit fails (EFBIG) instead of killing the process.
// Windows: a console event runs `clean_up`, then the process ends as Windows ends it
// (STATUS_CONTROL_C_EXIT).
void install_termination_handler(CleanUp clean_up);

// While alive, the termination signals wait on the calling thread (POSIX; nothing on Windows).
// Holds may nest; the thread's signals are let through when the outermost one ends.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;
};

// Whether renaming a temporary file into place is one of the steps the termination handler
// waits for (io/temp_files.cpp), as creating and removing one are. POSIX: yes. Windows: the
// rename goes ahead beside the console handler, whose process ends when it is done.
extern const bool RENAME_WAITED_FOR_BY_HANDLER;

// Waits a moment (a tenth of a millisecond on POSIX, a millisecond on Windows);
// async-signal-safe.
void pause_a_moment() noexcept;

// Waits until the process ends, for a thread that must not go on once the handler has begun.
[[noreturn]] void wait_for_the_end();

}  // namespace vorn
