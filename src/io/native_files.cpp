/*
 * Gives the rest of the program one UTF-8 interface to the file calls of each platform. On Windows
 * every path is converted to UTF-16 and handed to the wide-character functions; elsewhere the text
 * goes to the POSIX calls as it is. Failures come back as an empty text on success or as the
 * system's own reason.
 */
#include "io/native_files.hpp"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorn {

std::filesystem::path native_path(std::string_view utf8) {
  std::u8string text(utf8.size(), u8'\0');
  // Copying the bytes into char8_t makes std::filesystem::path read them as UTF-8 rather than in
  // the system's narrow encoding.
  for (size_t i = 0; i < utf8.size(); ++i) text[i] = static_cast<char8_t>(utf8[i]);
  return std::filesystem::path(text);
}

#ifdef _WIN32

namespace {

std::wstring _wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call, with no output buffer, only counts the wide characters needed; the second
  // fills a string of exactly that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string _system_message(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  // Trailing line breaks, periods and spaces are dropped, so "text.\r\n" becomes "text" and can
  // follow a colon in a longer message.
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out;
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(_wide(path).c_str(), _wide(mode).c_str());
}

std::string replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(_wide(from).c_str(), _wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return _system_message(GetLastError());
}

bool same_file(const std::string& a, const std::string& b) {
  struct Id {
    DWORD volume = 0, high = 0, low = 0;
    bool ok = false;
  };
  auto id_of = [](const std::string& path) {
    Id id;
    // Access 0 with backup semantics opens folders as well as files, only to read their identity,
    // and the share flags keep others' use of the file unaffected.
    HANDLE h =
        CreateFileW(_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A path that cannot be opened leaves ok false, so same_file answers false.
    if (h == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info))
      id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
    CloseHandle(h);
    return id;
  };
  Id x = id_of(a), y = id_of(b);
  return x.ok && y.ok && x.volume == y.volume && x.high == y.high && x.low == y.low;
}

// Folder permissions on Windows are access-control lists that no single call answers; a
// folder that refuses files is reported by the first write into it.
std::string folder_access_problem(const std::string&) {
  return {};
}

#else

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

std::string folder_access_problem(const std::string& folder) {
  // Creating an entry needs write permission on the folder and search permission to reach it.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  return std::strerror(errno);
}

#endif

}  // namespace vorn
