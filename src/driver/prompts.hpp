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

// Asks for the UNITID, the academic year, the input path and the output folder, in this order.
// A blank answer gives the default; a blank input path is the template with the year filled in,
// a typed one is used as typed. Throws InputEnded when input ends at a prompt.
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
