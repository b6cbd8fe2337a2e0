/*
 * Opens a workbook file as a zip archive for reading and streams its entries under size and ratio
 * limits. The constructor first reads the file's opening bytes so it can refuse compound files,
 * naming the encrypted ones, and then opens the archive with libzip. Each lookup tries the exact
 * name first and then the name ignoring case. A ZipEntryReader checks an entry's recorded size and
 * encryption before opening it, then counts the bytes it decompresses on every read, so the limits
 * hold even when the recorded sizes are wrong. stream drives such a reader in 64 KiB chunks into a
 * caller's sink.
 */
#include "io/xlsx_zip.hpp"

#include <zip.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/errors.hpp"
#include "io/native_files.hpp"

namespace vorn {
namespace {

// A file whose first eight bytes equal these is treated as a compound file.
constexpr unsigned char CFB_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The stream name a password-protected workbook carries inside its compound file, in UTF-16LE.
constexpr char ENCRYPTED_STREAM[] = "EncryptedPackage";
// At most 64 MiB of a compound file is searched for the stream name; past that, the file is
// reported as an old binary workbook.
constexpr size_t CFB_SCAN_LIMIT = 64u << 20;
constexpr size_t CHUNK = 1u << 16;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// True when the compound file names the encrypted package stream (scanning a bounded prefix).
bool _cfb_is_encrypted(FILE* f) {
  // Builds the UTF-16LE form by putting a zero byte after each character, so the 16 characters
  // become a 32-byte needle.
  std::string needle;
  for (const char* p = ENCRYPTED_STREAM; *p; ++p) {
    needle += *p;
    needle += '\0';
  }
  std::string window;
  std::array<char, CHUNK> buf;
  size_t scanned = 0;
  // Starts again from offset zero, since the caller has already read the header.
  std::rewind(f);
  while (scanned < CFB_SCAN_LIMIT) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n == 0) break;
    scanned += n;
    window.append(buf.data(), n);
    if (window.find(needle) != std::string::npos) return true;
    // Keeps only the last needle-size bytes, so a name split across two reads is still found while
    // the window stays small.
    window.erase(0, window.size() - needle.size());
  }
  return false;
}

// Refuses compound (OLE) files before the zip reader sees them: a password-protected workbook
// is such a container, and so is the old binary format.
void _check_signature(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> f(open_file(path, "rb"));
  if (!f) throw WorkbookError("could not open the file");
  unsigned char head[8] = {};
  size_t n = std::fread(head, 1, sizeof head, f.get());
  // A file shorter than eight bytes, or with any other header, is left for the zip reader to
  // judge.
  if (n == sizeof head && std::memcmp(head, CFB_SIGNATURE, sizeof head) == 0) {
    if (_cfb_is_encrypted(f.get())) throw WorkbookError("the workbook is encrypted");
    throw WorkbookError("the file is an old binary workbook, not an .xlsx workbook");
  }
}

// Turns a libzip open error code into the user's message; damaged or non-zip input of any of the
// first five kinds reads as one message.
std::string _open_reason(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:  // no zip directory: another kind of file, or a truncated zip
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
      return "File is not a zip file";
    case ZIP_ER_MULTIDISK:
      return "File is a multi-part zip archive";
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
      return "could not open the file";
    case ZIP_ER_MEMORY:
      return "out of memory while opening the zip file";
    default: {
      zip_error_t err;
      zip_error_init_with_code(&err, code);
      std::string msg = std::string("could not open the zip file: ") + zip_error_strerror(&err);
      zip_error_fini(&err);
      return msg;
    }
  }
}

std::string _entry_reason(std::string_view name, int code) {
  std::string n(name);
  switch (code) {
    // Each password code gives the same message as the compound-file check, so both kinds of
    // encrypted workbook read alike.
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return "the workbook is encrypted";
    case ZIP_ER_CRC:
      return "zip entry " + n + " is damaged (checksum mismatch)";
    case ZIP_ER_COMPNOTSUPP:
      return "zip entry " + n + " uses an unsupported compression method";
    default: {
      zip_error_t err;
      zip_error_init_with_code(&err, code);
      std::string msg = "zip entry " + n + " cannot be read: " + zip_error_strerror(&err);
      zip_error_fini(&err);
      return msg;
    }
  }
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path) {
  // Runs before zip_open so that a compound file gets its own message instead of the generic
  // not-a-zip one.
  _check_signature(path);
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip_) throw WorkbookError(_open_reason(code));
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

int64_t ZipArchive::_index(std::string_view name) const {
  std::string n(name);
  zip_int64_t i = zip_name_locate(zip_, n.c_str(), 0);
  // Falls back to a case-insensitive lookup only when the exact name is absent, so an exact match
  // wins when both exist.
  if (i < 0) i = zip_name_locate(zip_, n.c_str(), ZIP_FL_NOCASE);
  return i;
}

bool ZipArchive::has(std::string_view name) const {
  return _index(name) >= 0;
}

uint64_t ZipArchive::compressed_size(std::string_view name) const {
  int64_t i = _index(name);
  zip_stat_t st;
  zip_stat_init(&st);
  // Returns 0 for a missing entry, a failed stat or an unrecorded size, so 0 does not prove the
  // entry is empty.
  if (i < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0) return 0;
  return (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
}

uint64_t ZipArchive::recorded_size(std::string_view name) const {
  int64_t i = _index(name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (i < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0) return 0;
  return (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
}

ZipEntryReader::ZipEntryReader(const ZipArchive& zip, std::string_view name,
                               const EntryLimits& limits)
    : name_(name), limits_(limits) {
  int64_t i = zip._index(name);
  if (i < 0) throw WorkbookError("missing " + name_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0)
    throw WorkbookError(_entry_reason(name, zip_error_code_zip(zip_get_error(zip.zip_))));
  // Refuses early when the archive admits an oversized entry; an entry whose size is unrecorded is
  // caught by the count in read instead.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.max_bytes)
    throw WorkbookError("zip entry " + name_ + " is too large");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw WorkbookError("the workbook is encrypted");
  // Zero when unrecorded; read then divides by 1, so the ratio check compares the raw byte count
  // with max_ratio.
  compressed_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  file_ = zip_fopen_index(zip.zip_, static_cast<zip_uint64_t>(i), 0);
  if (!file_) throw WorkbookError(_entry_reason(name, zip_error_code_zip(zip_get_error(zip.zip_))));
}

ZipEntryReader::~ZipEntryReader() {
  if (file_) zip_fclose(file_);
}

size_t ZipEntryReader::read(char* buf, size_t cap) {
  zip_int64_t n = zip_fread(file_, buf, cap);
  if (n < 0)
    throw WorkbookError(_entry_reason(name_, zip_error_code_zip(zip_file_get_error(file_))));
  total_ += static_cast<uint64_t>(n);
  // Counted as decompressed: the sizes recorded in the archive are not trusted.
  if (total_ > limits_.max_bytes) throw WorkbookError("zip entry " + name_ + " is too large");
  // Only checked once more than RATIO_FLOOR bytes are out, so small entries never trip it. The
  // division is integer: if max_ratio were 100 and the entry held 1000 compressed bytes, 100,999
  // bytes pass and 101,000 throw.
  if (total_ > RATIO_FLOOR && total_ / (compressed_ ? compressed_ : 1) > limits_.max_ratio)
    throw WorkbookError("zip entry " + name_ + " has an absurd compression ratio");
  return static_cast<size_t>(n);
}

void ZipArchive::stream(std::string_view name, const EntryLimits& limits,
                        const std::function<void(const char*, size_t)>& sink) const {
  ZipEntryReader reader(*this, name, limits);
  std::unique_ptr<char[]> buf(new char[CHUNK]);
  while (size_t n = reader.read(buf.get(), CHUNK)) sink(buf.get(), n);
}

}  // namespace vorn
