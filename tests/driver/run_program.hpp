// Test support: runs a program as a user would from a console and captures what it prints.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

// The four prompts, each showing its default in brackets.
inline std::string prompts(const std::string& unitid, const std::string& year,
                           const std::string& input, const std::string& output) {
  return "Please enter your institution's ORBEL UNITID [" + unitid +
         "]: " + "Please enter the academic year [" + year + "]: " +
         "Please enter the full path to the VORN Excel template (leave blank to use default) [" +
         input + "]: " +
         "Please enter the full path to the folder where you would like to save the program "
         "output [" +
         output + "]: ";
}

struct ProgramResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// An environment change for the child: set to a value, or removed when nullopt.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `binary` with `args` in folder `cwd`. Standard input is `input` when given, /dev/null
// otherwise. No shell is involved. With `user_id` the program runs as that user (the caller must
// be the superuser).
ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& cwd,
                          const std::optional<std::string>& input = std::nullopt,
                          const std::vector<EnvChange>& env = {},
                          std::optional<unsigned> user_id = std::nullopt);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& content);
// The lines of a text, without their line ends; a last line without a line end is kept.
std::vector<std::string> split_lines(const std::string& text);
// The names of the entries of a folder, sorted.
std::vector<std::string> list_folder(const std::string& path);

// The program under test: the built one, or the command VORN_TEST_RUN_VORN names (for instance
// tests/windows/run_vorn_wine.sh, which runs the Windows build under Wine).
std::string run_vorn_binary();

// True when the program under test is a Windows build (VORN_TEST_TARGET=windows): its console
// lines and the lines of its aggregation file end with CR LF.
bool testing_windows_build();

// `text` with the line ends of the program under test (LF, or CR LF for a Windows build).
std::string with_program_line_ends(const std::string& text);

// Console output of the program under test with LF line ends; `stray` counts the line ends that
// were not the program's (a lone LF from a Windows build).
std::string console_text(const std::string& raw, size_t* stray = nullptr);

}  // namespace vorn::testing
