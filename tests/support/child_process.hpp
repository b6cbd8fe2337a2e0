// Test support: runs a piece of a test in a forked child process, for what must not touch the
// test process itself (resource limits, termination signals, the standard error descriptor).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace vorn::testing {

// Runs `body` in a child process and returns its end as a shell shows it: the exit status
// (body's return value), or 128 + the signal number when a signal ended it. An exception in
// the child ends it with status 99.
inline int run_in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace vorn::testing
