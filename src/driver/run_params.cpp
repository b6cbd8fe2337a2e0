/*
 * Gathers the run parameters either from prompts or straight from the command-line options. It
 * also holds the path helpers both routes use: {year} substitution and expansion of a leading
 * tilde against the home folder.
 */
#include "driver/run_params.hpp"

#include <cstdlib>

#include "core/parallel.hpp"
#include "driver/prompts.hpp"
#include "platform/system.hpp"

namespace vorn {

std::string expand_input_template(std::string_view path_template, std::string_view year) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = path_template.find(YEAR_PLACEHOLDER, pos);
    if (hit == std::string_view::npos) break;
    out.append(path_template.substr(pos, hit - pos)).append(year);
    // The search resumes after the placeholder, so a year containing "{year}" is not expanded
    // again; e.g. "a{year}b{year}" with "21-22" gives "a21-22b21-22".
    pos = hit + YEAR_PLACEHOLDER.size();
  }
  out.append(path_template.substr(pos));
  return out;
}

std::string home_folder() {
  // An empty HOME counts as unset and falls through to profile_folder.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return profile_folder();
}

std::string expand_home(std::string_view path, std::string_view home) {
  if (home.empty() || !(path == "~" || path.starts_with("~/"))) return std::string(path);
  return std::string(home) + std::string(path.substr(1));
}

RunParams resolve_run_params(const CliOptions& given, bool interactive, std::istream& in,
                             std::ostream& out) {
  CliOptions options = given;
  const std::string home = home_folder();
  // Expanded before prompting, so the defaults shown already carry the home folder.
  options.input = expand_home(options.input, home);
  options.output_folder = expand_home(options.output_folder, home);
  const size_t threads = options.threads > 0 ? options.threads : default_threads();
  if (interactive) {
    RunParams params = prompt_for_runtime_config(in, out, options.unitid, options.year,
                                                 options.input, options.output_folder);
    params.threads = threads;
    return params;
  }
  RunParams params;
  params.threads = threads;
  params.unitid = options.unitid;
  params.academic_year = options.year;
  // Only this route expands {year} here; the interactive one does it inside the prompts with the
  // answered year.
  params.input_path = expand_input_template(options.input, options.year);
  params.output_folder = options.output_folder;
  params.interactive = false;
  return params;
}

}  // namespace vorn
