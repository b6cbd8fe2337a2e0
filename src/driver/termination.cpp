#include "driver/termination.hpp"

#include <signal.h>

#include "io/temp_files.hpp"

namespace vorn {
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

}  // namespace vorn
