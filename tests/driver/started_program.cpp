/*
 * Runs a program in the background with its output and error streams sent to files in a private
 * scratch folder, so a test can read what it printed while it runs, signal it, feed its standard
 * input through a pipe or cap the size of files it writes. The child's status is polled without
 * blocking and kept once the child is reaped, so running, wait_until and finish can be called in
 * any order and the child is waited on successfully only once.
 */
#include "started_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vorn::testing {

StartedProgram::StartedProgram(const std::string& binary, const std::vector<std::string>& args,
                               const std::string& cwd, StartOptions options) {
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_path = capture_ / "stdout";
  const std::string err_path = capture_ / "stderr";
  int pipe_fds[2] = {-1, -1};
  // O_CLOEXEC keeps the write end out of the started program; if the program held it, its standard
  // input would never reach its end.
  if (options.stdin_pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int in_fd = options.stdin_pipe ? pipe_fds[0] : ::open("/dev/null", O_RDONLY);
    int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (options.file_size_limit) {
      // Soft and hard limits are both set, so the program cannot raise its own limit.
      rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // The test process's own signal settings are not the program's: it starts as from a
    // console, with default actions and nothing blocked.
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent closes its copy of the read end and keeps the write end for send_input.
  if (options.stdin_pipe) {
    ::close(pipe_fds[0]);
    stdin_fd_ = pipe_fds[1];
  }
}

StartedProgram::~StartedProgram() {
  // Killing and then waiting reaps the child, so no finished process is left behind.
  if (running()) {
    ::kill(pid_, SIGKILL);
    finish();
  }
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

void StartedProgram::send(int signo) {
  if (running()) ::kill(pid_, signo);
}

void StartedProgram::send_input(const std::string& text) {
  if (stdin_fd_ < 0 || ::write(stdin_fd_, text.data(), text.size()) != ssize_t(text.size()))
    throw std::runtime_error("cannot write to the program's standard input");
}

std::string StartedProgram::out() const {
  return read_file(capture_ / "stdout");
}

std::string StartedProgram::err() const {
  return read_file(capture_ / "stderr");
}

bool StartedProgram::running() {
  // Once the child is reaped its pid is never waited on or signalled again.
  if (wait_status_) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) wait_status_ = status;
  return !wait_status_;
}

bool StartedProgram::wait_for(const std::string& text, bool in_err) {
  return wait_until([&] { return (in_err ? err() : out()).find(text) != std::string::npos; });
}

bool StartedProgram::wait_until(const std::function<bool()>& seen) {
  // Checks the condition before each short sleep of about 200 microseconds, for as long as the
  // program runs.
  while (running()) {
    if (seen()) return true;
    ::usleep(200);
  }
  return false;
}

ProgramResult StartedProgram::finish() {
  // Closing standard input first lets a program waiting for input see its end and exit instead of
  // this wait blocking.
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  while (!wait_status_) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, 0);
    if (done == pid_) wait_status_ = status;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProgramResult result;
  int status = *wait_status_;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = out();
  result.err = err();
  return result;
}

}  // namespace vorn::testing
