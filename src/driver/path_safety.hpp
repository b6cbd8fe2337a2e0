// Texts that enter output file names must not change where a file lands.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// True when `value` can stand inside a file name: no "/", no NUL character, and neither "." nor
// "..". Spaces and every other character are allowed.
bool is_safe_name_part(std::string_view value);

// The value as it can be shown in a log line (a NUL character written as "\0").
std::string printable(std::string_view value);

}  // namespace vorn
