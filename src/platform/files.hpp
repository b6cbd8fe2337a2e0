// The file-system steps whose system calls differ between POSIX systems and Windows. Every path
// is UTF-8 text; on Windows it is handed to the wide-character (UTF-16) system functions, so
// names with any characters work whatever the system's code page. posix.cpp and windows.cpp
// implement them, one of the two for each platform.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// The path for std::filesystem, read as UTF-8.
inline std::filesystem::path native_path(std::string_view utf8) {
  std::u8string text(utf8.size(), u8'\0');
  for (size_t i = 0; i < utf8.size(); ++i) text[i] = static_cast<char8_t>(utf8[i]);
  return std::filesystem::path(text);
}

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

// What the file system tells of a file: its kind, size and modification time (to the nanosecond
// on POSIX systems, to the second on Windows).
struct FileStatus {
  bool folder = false;
  bool regular = false;
  std::int64_t size = 0;
  timespec modified{};
};

// The status of the entry at `path` (following links) and of the open file `fd`. Return 0, or
// -1 with errno set.
int status_of(const std::string& path, FileStatus& status);
int status_of(int fd, FileStatus& status);

// Opens the file at `path` for reading, not inherited by programs the process starts; -1 with
// errno set. On POSIX systems it opens without blocking, in case the path was swapped for a FIFO
// after the check before opening, until make_blocking; Windows has no FIFOs to wait on.
int open_for_reading(const std::string& path);
void make_blocking(int fd);

// A binary read stream ("rb") over `fd`, which it then owns; null on failure.
std::FILE* stream_of(int fd);

// The longest name a folder entry may have, in bytes: NAME_MAX on Linux, and the same on Windows.
inline constexpr size_t MAX_ENTRY_NAME = 255;

// Where the last part of `path` (its file name) begins: just after the last folder separator
// ('/', on Windows '\\' as well), or 0 when there is none.
size_t name_start(std::string_view path);

// The steps behind a temporary file (io/temp_files.hpp). Those that fail return an errno value
// (or -1 with errno set), which the caller turns into its "Cannot write" message.

// Creates a file for writing under `pattern`, whose last six characters "XXXXXX" it replaces
// with random letters and digits: only when no entry has that name (it never opens an existing
// entry and never follows a link), not inherited by programs the process starts. Others may
// read it and it may be removed while open. Returns its descriptor, or -1 with errno set.
int create_unique_file(std::string& pattern);

// Gives a file made by create_unique_file the permissions a plain creation would have given it
// (0666 less the umask, not the owner-only ones of its making); nothing to do on Windows.
// Returns 0 or an errno value.
int give_plain_permissions(int fd);

// Writes up to `size` bytes; the number written, or -1 with errno set.
ssize_t write_to_file(int fd, const void* data, size_t size);

// Flushes what was written to `fd` to the disk. A file system that cannot flush counts as done.
// Returns 0 or an errno value; on failure the file stays open.
int flush_to_disk(int fd);

// Closes `fd`. Returns 0 or an errno value; the descriptor is gone either way.
int close_file(int fd);

// Removes the entry at `path` if it can; async-signal-safe on POSIX, for the handlers that end
// the process.
void remove_entry(const char* path) noexcept;

// Renames `from` to `to` in one step, replacing the entry at `to` (a symbolic link included,
// never written through). Returns 0 or an errno value.
int move_into_place(const std::string& from, const std::string& to);

}  // namespace vorn
