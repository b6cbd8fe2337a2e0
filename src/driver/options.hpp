// The command line: long options with their defaults, help texts and usage errors.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::string_view PROGRAM_DESCRIPTION = "VORN aggregation pipeline";

// The option values, defaults filled in.
struct CliOptions {
  std::string unitid;
  std::string year;
  std::string input;
  std::string output_folder;
  bool non_interactive = false;
  // Threads a run may use; 0 when not given (the machine's cores, see default_threads()).
  size_t threads = 0;
};

// Reads the arguments (without the program name). An option may be given by an unambiguous
// prefix of its name and its value after "=" or as the next argument. `--help` writes the usage
// and help texts to `out` and throws StopRun{STATUS_DONE}; an unknown option, an option without
// its value or a stray argument writes the usage and the error to `err` and throws
// StopRun{STATUS_USAGE}.
CliOptions parse_args(const std::vector<std::string>& args, std::string_view prog,
                      std::ostream& out, std::ostream& err);

namespace detail {
// The usage lines and the full help text, as `--help` writes them. The help text ends with
// help_epilog().
std::string usage_text(std::string_view prog);
std::string help_text(std::string_view prog);
}  // namespace detail

// The lines after the option list: every option's default, the academic years the codebook
// knows and the exit statuses.
std::string help_epilog();

}  // namespace vorn
