// The four run parameters, their defaults and how they are gathered.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "driver/options.hpp"

namespace vorn {

inline constexpr std::string_view DEFAULT_UNITID = "999999";
inline constexpr std::string_view DEFAULT_YEAR = "2019-20";
inline constexpr std::string_view INPUT_TEMPLATE =
    "./testing/VORN_Template_AY{year}_test_version_full.xlsx";
inline constexpr std::string_view OUTPUT_FOLDER = "./output";
// The only placeholder of an input path template.
inline constexpr std::string_view YEAR_PLACEHOLDER = "{year}";

struct RunParams {
  std::string unitid;
  std::string academic_year;
  std::string input_path;
  std::string output_folder;
  bool interactive = false;
  size_t threads = 1;  // threads the steps may use: --threads, else default_threads()
};

// The template with every "{year}" replaced by the academic year; other braces stay as they are.
std::string expand_input_template(std::string_view path_template, std::string_view year);

// The user's home folder: $HOME, else the password database's entry (on Windows the profile
// folder); empty when neither is known.
std::string home_folder();

// `path` with a leading "~/" (or a lone "~") made `home`; unchanged when `home` is empty or the
// path does not start so ("~user/" forms are not expanded).
std::string expand_home(std::string_view path, std::string_view home);

// The run parameters: from the prompts when `interactive`, each option value then being the
// default its prompt shows (the built-in defaults when the option was not given); from the
// options otherwise. A leading "~/" in the --input and --output-folder values is the home folder,
// as in a typed answer. Throws InputEnded when input ends at a prompt.
RunParams resolve_run_params(const CliOptions& options, bool interactive, std::istream& in,
                             std::ostream& out);

}  // namespace vorn
