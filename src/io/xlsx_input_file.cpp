#include "io/xlsx_input_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "platform/files.hpp"

namespace vorn {
namespace {

constexpr size_t HEAD_BYTES = 512;
constexpr unsigned char CFB_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The stream name a password-protected workbook carries inside its compound file, in UTF-16LE.
constexpr char ENCRYPTED_STREAM[] = "EncryptedPackage";
constexpr size_t CFB_SCAN_LIMIT = 64u << 20;
constexpr size_t CHUNK = 1u << 16;

// True when the compound file names the encrypted package stream (scanning a bounded prefix).
bool _cfb_is_encrypted(FILE* f) {
  std::string needle;
  for (const char* p = ENCRYPTED_STREAM; *p; ++p) {
    needle += *p;
    needle += '\0';
  }
  std::string window;
  std::array<char, CHUNK> buf;
  size_t scanned = 0;
  std::rewind(f);
  while (scanned < CFB_SCAN_LIMIT) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n == 0) break;
    scanned += n;
    window.append(buf.data(), n);
    if (window.find(needle) != std::string::npos) return true;
    window.erase(0, window.size() - needle.size());
  }
  return false;
}

// Refuses what is not a regular file, by the kind the file system reports.
void _check_kind(const FileStatus& st) {
  if (st.folder)
    throw WorkbookError(
        "the path is a folder, not a workbook file: give the path of the .xlsx workbook itself "
        "and run again");
  if (!st.regular) throw WorkbookError("not a regular file");
}

FileStamp _stamp_of(const FileStatus& st) {
  return FileStamp{st.size, st.modified};
}

// Text without NUL or other control bytes (UTF-8 and Latin-1 letters allowed), or text with a
// UTF-16 byte-order mark: what a CSV or other text export looks like.
bool _looks_like_text(std::string_view head) {
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return true;
  for (unsigned char c : head)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  return true;
}

FILE* _open_checked(const std::string& path, FileStatus& st) {
  // The kind is checked before opening: opening a FIFO would wait for a writer.
  if (status_of(path, st) != 0)
    throw WorkbookError(std::string("could not open the file (") + std::strerror(errno) + ")");
  _check_kind(st);
  int fd = open_for_reading(path);
  if (fd < 0)
    throw WorkbookError(std::string("could not open the file (") + std::strerror(errno) + ")");
  if (status_of(fd, st) != 0) {
    close_file(fd);
    throw WorkbookError("could not open the file");
  }
  if (!st.regular) {
    close_file(fd);
    _check_kind(st);
  }
  make_blocking(fd);
  FILE* f = stream_of(fd);
  if (!f) {
    close_file(fd);
    throw WorkbookError("could not open the file");
  }
  return f;
}

}  // namespace

OpenedInput open_input(const std::string& path) {
  FileStatus st{};
  FILE* f = _open_checked(path, st);
  OpenedInput in{f, std::string(HEAD_BYTES, '\0'), _stamp_of(st)};
  in.head.resize(std::fread(in.head.data(), 1, HEAD_BYTES, f));
  try {
    if (in.head.empty())
      throw WorkbookError(
          "the file is empty (0 bytes): save the workbook again, or copy it again, and run "
          "again");
    if (in.head.size() >= sizeof CFB_SIGNATURE &&
        std::memcmp(in.head.data(), CFB_SIGNATURE, sizeof CFB_SIGNATURE) == 0) {
      // A password-protected workbook is such a compound file, and so is the old binary format.
      if (_cfb_is_encrypted(f))
        throw WorkbookError(std::string("the workbook is encrypted: remove its password, ") +
                            SAVE_AS_XLSX);
      throw WorkbookError(
          std::string("the file is an old binary workbook (.xls), not an .xlsx workbook: ") +
          SAVE_AS_XLSX);
    }
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::rewind(f);
  return in;
}

std::string not_a_zip_reason(std::string_view head) {
  if (head.starts_with("PK\x03\x04"))
    return "the file is cut short or damaged (its zip directory cannot be read): save the "
           "workbook again, or copy it again, and run again";
  if (_looks_like_text(head))
    return std::string("the file is a text file (such as CSV), not an Excel workbook: ") +
           SAVE_AS_XLSX;
  return std::string("the file is not an Excel workbook (.xlsx): ") + SAVE_AS_XLSX;
}

bool input_changed(int fd, const FileStamp& stamp) {
  FileStatus st{};
  if (status_of(fd, st) != 0) return true;
  FileStamp now = _stamp_of(st);
  return now.size != stamp.size || now.mtime.tv_sec != stamp.mtime.tv_sec ||
         now.mtime.tv_nsec != stamp.mtime.tv_nsec;
}

}  // namespace vorn
