// The line end of text files meant for the platform's own programs: "\r\n" on Windows, "\n"
// elsewhere. A constant of the compilation, so that text writers can size their output with it.
#pragma once

namespace vorn {

#ifdef _WIN32
inline constexpr const char* NATIVE_LINE_END = "\r\n";
#else
inline constexpr const char* NATIVE_LINE_END = "\n";
#endif

}  // namespace vorn
