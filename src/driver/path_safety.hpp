// Texts that enter output file names must not change where a file lands, on Linux or Windows.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// True when `value` can stand inside a file name on every platform the tool runs on: no "/",
// "\", ":" (which also rules out a drive prefix such as "C:") or NUL character; neither "." nor
// ".."; and not a reserved Windows device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any
// letter case, alone or with an extension such as "nul.txt"). Spaces and every other character
// are allowed.
bool is_safe_name_part(std::string_view value);

// The value as it can be shown in a log line (a NUL character written as "\0").
std::string printable(std::string_view value);

}  // namespace vorn
