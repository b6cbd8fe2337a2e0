// The file-system steps whose system calls differ between POSIX systems and Windows. Every path
// is UTF-8 text; on Windows it is handed to the wide-character (UTF-16) system functions, so
// names with any characters work whatever the system's code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// The path for std::filesystem, read as UTF-8.
std::filesystem::path native_path(std::string_view utf8);

// std::fopen of a UTF-8 path.
std::FILE* open_file(const std::string& path, const char* mode);

// Moves `from` onto `to` in one step, replacing a file already at `to` (readers see either the
// old or the new file, never a missing or partial one). Returns an empty text on success,
// otherwise the system's reason.
std::string replace_file(const std::string& from, const std::string& to);

// True when both paths name one existing file: the same device and file number (on Windows the
// same volume and file index), however each path is spelt (another case, a link, "..").
bool same_file(const std::string& a, const std::string& b);

// An empty text when files can be created in `folder`, otherwise the system's reason.
std::string folder_access_problem(const std::string& folder);

}  // namespace vorn
