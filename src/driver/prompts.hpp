// The interactive prompts: the four run parameters and the confirmations between checks.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "driver/run_params.hpp"

namespace vorn {

// Thrown when input ends while a prompt waits for an answer; the run ends as if the user had
// stopped it.
struct InputEnded {};

// Writes `prompt` to `out` (no line end) and reads one line; the answer has its surrounding
// white space removed. Nothing when input has ended.
std::optional<std::string> ask(std::istream& in, std::ostream& out, std::string_view prompt);

namespace detail {
// A path as typed at a prompt, made usable: one pair of surrounding double or single quotes (as
// "Copy as path" and drag-and-drop give them) is removed, then a leading "~" or "~/" becomes
// `home` (left as is when `home` is empty). Nothing else changes: no "{year}" replacement.
std::string tidy_typed_path(std::string_view typed, std::string_view home);
}  // namespace detail

// Asks for the UNITID, the academic year, the input path and the output folder, in this order,
// each prompt showing its default in brackets. A blank answer gives the default; the input
// path's default is the template with the answered year filled in. Typed paths go through
// tidy_typed_path with the user's home folder. Throws InputEnded when input ends at a prompt.
RunParams prompt_for_runtime_config(std::istream& in, std::ostream& out,
                                    std::string_view default_unitid, std::string_view default_year,
                                    std::string_view default_input_template,
                                    std::string_view default_output_folder);

// True without any output when not interactive. Otherwise asks "<message> (yes/no): " and
// returns false only for the answer "no" (any case, surrounding white space ignored) or when
// input has ended.
bool confirm_continue(std::string_view message, bool interactive, std::istream& in,
                      std::ostream& out);

}  // namespace vorn
