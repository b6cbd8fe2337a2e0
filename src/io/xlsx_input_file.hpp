// Opening the input file of a workbook: what is not a regular file is refused without blocking,
// and the wrong kinds of file (old binary workbook, text or CSV, empty, cut short) are named with
// the next step to take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace vorn {

// What the file was when it was opened, to tell later whether it changed while it was read.
struct FileStamp {
  std::int64_t size = 0;
  timespec mtime{};
};

// The opened input: the stream at the start of the file, its first bytes and its stamp.
struct OpenedInput {
  FILE* file = nullptr;  // owned by the caller
  std::string head;      // up to the first 512 bytes
  FileStamp stamp;
};

// The next step for every input that is not an .xlsx workbook.
inline constexpr const char* SAVE_AS_XLSX = "save it as an Excel Workbook (.xlsx) and run again";

// Opens the file for reading. Throws WorkbookError for a folder, anything that is not a regular
// file (a FIFO, a device, a socket: "not a regular file", found before anything is read), a
// file that cannot be opened, an empty file and an old binary (compound) workbook, encrypted
// or not.
OpenedInput open_input(const std::string& path);

// The reason given for a file that cannot be opened as a zip archive, from its first bytes:
// a zip cut short, a text file such as CSV, or some other kind of file.
std::string not_a_zip_reason(std::string_view head);

// Whether the open file `fd` is no longer what the stamp says (its size or modification time
// changed, or it could not be checked).
bool input_changed(int fd, const FileStamp& stamp);

}  // namespace vorn
