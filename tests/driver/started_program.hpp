// Test support: a program started in the background, for tests that act on it while it runs
// (send it a signal, answer it later) or start it under a resource limit.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace vorn::testing {

struct StartOptions {
  // RLIMIT_FSIZE of the program, in bytes: a write past it fails (or raises SIGXFSZ).
  std::optional<unsigned long> file_size_limit;
  // Standard input is a pipe the test holds open (else /dev/null).
  bool stdin_pipe = false;
};

class StartedProgram {
 public:
  StartedProgram(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& cwd, StartOptions options = {});
  ~StartedProgram();  // a program still running is killed
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  void send(int signo);
  // Writes `text` to the program's standard input (a pipe, StartOptions::stdin_pipe).
  void send_input(const std::string& text);
  // What the program has written so far.
  std::string out() const;
  std::string err() const;
  // Waits until `text` appears in the program's standard output or standard error (`in_err`)
  // or the program ends; true when it appeared while the program still ran.
  bool wait_for(const std::string& text, bool in_err = false);
  // Waits until `seen` holds or the program ends; true when it held while the program ran.
  bool wait_until(const std::function<bool()>& seen);
  // Waits for the end of the program.
  ProgramResult finish();

 private:
  bool running();

  TempDir capture_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::optional<int> wait_status_;
};

}  // namespace vorn::testing
