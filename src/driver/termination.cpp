#include "driver/termination.hpp"

#include <signal.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "io/temp_files.hpp"

namespace vorn {

#ifdef _WIN32

namespace {

// Ctrl-C, Ctrl-Break and closing the console window: the temporary files go, then the default
// handling ends the process (status STATUS_CONTROL_C_EXIT). Runs on a thread of its own.
BOOL WINAPI _end_by_console_event(DWORD) {
  remove_temporary_files();
  return FALSE;
}

}  // namespace

// Windows has no file-size limit signal and no signal masks: a console control handler does the
// cleaning up.
void install_termination_handling() {
  SetConsoleCtrlHandler(_end_by_console_event, TRUE);
}

#else

namespace {

void _end_by_signal(int signo) {
  remove_temporary_files();
  // The default action of the same signal ends the process, so the parent sees it as killed.
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
}

}  // namespace

void install_termination_handling() {
  ::signal(SIGXFSZ, SIG_IGN);
  for (int sig : TERMINATION_SIGNALS) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = _end_by_signal;
    sigemptyset(&action.sa_mask);
    // Every termination signal waits while one is being handled.
    for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

#endif

}  // namespace vorn
