/*
 * Helpers for running a program as a child process: scratch folders that remove themselves,
 * whole-file reading and writing, line splitting, and run_program, which forks, sends the child's
 * standard streams to files in a private scratch folder, waits for it and reads the output back.
 * VORN_TEST_RUN_VORN and VORN_TEST_TARGET choose which program is tested and whether its line ends
 * are CR LF, and the line-end helpers convert between that form and plain LF.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vorn::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable, and the
  // filled-in text becomes the folder's path.
  std::string pattern = (fs::temp_directory_path() / "vorn_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors go into ec instead of being thrown, since a destructor must not throw; removal is best
// effort.
TempDir::~TempDir() {
  std::error_code ec;
  // Folders made unreadable by a test must be opened again before they can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
  }
  fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_text_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // An empty text gives no lines and a final line end adds no empty line: "a\nb\n" gives {"a",
  // "b"}, while "a\n\nb" keeps the empty middle line.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder sets ec and yields an empty list instead of throwing.
  for (const auto& entry : fs::directory_iterator(path, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string run_vorn_binary() {
  if (const char* other = std::getenv("VORN_TEST_RUN_VORN"); other && *other) return other;
  return std::string(VORN_BINARY_DIR) + "/run_vorn";
}

bool testing_windows_build() {
  const char* target = std::getenv("VORN_TEST_TARGET");
  return target && std::string_view(target) == "windows";
}

std::string with_program_line_ends(const std::string& text) {
  if (!testing_windows_build()) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char ch : text) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

std::string console_text(const std::string& raw, size_t* stray) {
  if (stray) *stray = 0;
  if (!testing_windows_build()) return raw;
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // A CR just before an LF is dropped, so "a\r\nb" becomes "a\nb"; a lone LF is kept and counted
    // as stray.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r') && stray) ++*stray;
    out.push_back(raw[i]);
  }
  return out;
}

ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& cwd, const std::optional<std::string>& input,
                          const std::vector<EnvChange>& env, std::optional<unsigned> user_id) {
  // The capture folder and its files are removed when this returns, after the output has been read
  // into the result.
  TempDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  std::string in_path = "/dev/null";
  if (input) {
    in_path = capture / "stdin";
    write_text_file(in_path, *input);
  }
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // execv takes a null-terminated array of mutable pointers into argv_text, which must stay alive
  // until the call.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in_fd = ::open(in_path.c_str(), O_RDONLY);
    int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Setup failures in the child show as distinct exit statuses: 126 for the streams or folder,
    // 125 for changing user, 127 when exec fails.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    for (const auto& [name, value] : env) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // The group is changed before the user, because after setuid the process could no longer
    // change its group.
    if (user_id && (::setgid(*user_id) != 0 || ::setuid(*user_id) != 0)) ::_exit(125);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ProgramResult result;
  // A normal exit gives its own status; a child killed by a signal gives 128 plus the signal
  // number.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace vorn::testing
