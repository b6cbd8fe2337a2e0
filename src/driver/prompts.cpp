/*
 * Reads interactive answers from a stream pair. ask writes a prompt and returns one stripped line,
 * and the helpers turn ended input into InputEnded and a blank answer into a default.
 * prompt_for_runtime_config chains four such prompts, with the answered year feeding the input
 * path's default; confirm_continue reuses ask for the yes/no questions between checks.
 */
#include "driver/prompts.hpp"

#include <istream>
#include <ostream>

#include "core/ascii.hpp"

namespace vorn {
namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\v\f";

std::string _strip(std::string_view s) {
  size_t first = s.find_first_not_of(WHITESPACE);
  // An empty line or one of only white space gives an empty string, which _or_default then turns
  // into the default.
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(WHITESPACE);
  // last cannot be npos here, since a non-space character was found; e.g. "  a b " gives first 2
  // and last 4, so "a b".
  return std::string(s.substr(first, last - first + 1));
}

std::string _ask_or_end(std::istream& in, std::ostream& out, std::string_view prompt) {
  std::optional<std::string> answer = ask(in, out, prompt);
  // Throwing rather than returning stops prompt_for_runtime_config at the first prompt left
  // unanswered.
  if (!answer) throw InputEnded{};
  return *answer;
}

std::string _or_default(std::string answer, std::string_view fallback) {
  return answer.empty() ? std::string(fallback) : answer;
}

// "<question> [<default>]: ", the form every run-parameter prompt takes.
std::string _with_default(std::string_view question, std::string_view fallback) {
  return std::string(question) + " [" + std::string(fallback) + "]: ";
}

}  // namespace

std::optional<std::string> ask(std::istream& in, std::ostream& out, std::string_view prompt) {
  out << prompt << std::flush;
  std::string line;
  if (!std::getline(in, line)) {
    // End the prompt's line so that what follows starts on a line of its own.
    out << "\n" << std::flush;
    return std::nullopt;
  }
  return _strip(line);
}

namespace detail {
std::string tidy_typed_path(std::string_view typed, std::string_view home) {
  std::string path(typed);
  // Quotes are removed only when both ends hold the same quote character, so "a' stays as typed; a
  // lone quote is kept because the size must be at least 2.
  if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') &&
      path.back() == path.front())
    path = path.substr(1, path.size() - 2);
  return expand_home(path, home);
}
}  // namespace detail

RunParams prompt_for_runtime_config(std::istream& in, std::ostream& out,
                                    std::string_view default_unitid, std::string_view default_year,
                                    std::string_view default_input_template,
                                    std::string_view default_output_folder) {
  RunParams params;
  params.interactive = true;
  params.unitid = _or_default(
      _ask_or_end(in, out,
                  _with_default("Please enter your institution's ORBEL UNITID", default_unitid)),
      default_unitid);
  params.academic_year = _or_default(
      _ask_or_end(in, out, _with_default("Please enter the academic year", default_year)),
      default_year);
  const std::string home = home_folder();
  // Built after the year prompt, so a typed year, not default_year, fills the template's {year}.
  const std::string default_input =
      expand_input_template(default_input_template, params.academic_year);
  params.input_path = _or_default(
      detail::tidy_typed_path(
          _ask_or_end(in, out,
                      _with_default("Please enter the full path to the VORN Excel template "
                                    "(leave blank to use default)",
                                    default_input)),
          home),
      default_input);
  params.output_folder =
      _or_default(detail::tidy_typed_path(
                      _ask_or_end(in, out,
                                  _with_default("Please enter the full path to the folder where "
                                                "you would like to save the program output",
                                                default_output_folder)),
                      home),
                  default_output_folder);
  return params;
}

bool confirm_continue(std::string_view message, bool interactive, std::istream& in,
                      std::ostream& out) {
  if (!interactive) return true;
  std::optional<std::string> answer = ask(in, out, std::string(message) + " (yes/no): ");
  if (!answer) return false;
  // Lowered first, so "NO" also stops; any other answer, a blank included, continues.
  return ascii_lower(*answer) != "no";
}

}  // namespace vorn
