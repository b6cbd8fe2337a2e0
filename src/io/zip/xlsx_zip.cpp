/*
 * Opens a workbook's zip file through libzip and reads its entries, counting their decompressed
 * bytes against limits. The archive keeps the input's descriptor and stamp, so a later failure can
 * be reported as the file having changed. Every library call, from ZipArchive and ZipEntryReader
 * alike, is made under the archive's lock_, while limit checks and the caller's sink run outside
 * it. A ZipEntryReader refers to its archive and must be destroyed first; stream() is one reader
 * drained in 64 KiB chunks.
 */
#include "io/zip/xlsx_zip.hpp"

#include <absl/container/flat_hash_set.h>
#include <zip.h>

#include <cstdio>
#include <memory>

#include "core/ascii.hpp"
#include "core/errors.hpp"

namespace vorn {
namespace {

constexpr size_t CHUNK = 1u << 16;

const char* CHANGED =
    "the file changed while it was being read: run again once it is complete and no longer "
    "being written";

// Open errors meaning the bytes are no readable zip defer to not_a_zip_reason, given the head read
// from the input.
std::string _open_reason(int code, std::string_view head) {
  switch (code) {
    case ZIP_ER_NOZIP:  // no zip directory: another kind of file, or a zip cut short
    case ZIP_ER_EOF:
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
      return not_a_zip_reason(head);
    case ZIP_ER_EXISTS:
      return "the zip archive holds two entries of the same name (a damaged or crafted file)";
    case ZIP_ER_INCONS:
      return "the zip archive is inconsistent: its directory and the headers of its entries "
             "disagree (a damaged or crafted file)";
    case ZIP_ER_MULTIDISK:
      return "File is a multi-part zip archive";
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

// The library's text for an error, with its system or zlib detail when it has one.
std::string _error_text(zip_error_t* err) {
  // Trailing spaces and colons are dropped so the text ends cleanly where it is quoted inside a
  // longer reason.
  std::string msg = zip_error_strerror(err);
  while (!msg.empty() && (msg.back() == ' ' || msg.back() == ':')) msg.pop_back();
  return msg;
}

std::string _entry_reason(std::string_view name, zip_error_t* err) {
  std::string n(name);
  switch (zip_error_code_zip(err)) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return "the workbook is encrypted";
    case ZIP_ER_CRC:
      return "zip entry " + n + " is damaged (checksum mismatch)";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "zip entry " + n + " is damaged (its compressed data is invalid: " + _error_text(err) +
             ")";
    case ZIP_ER_COMPNOTSUPP:
      return "zip entry " + n + " uses an unsupported compression method";
    default:
      return "zip entry " + n + " cannot be read: " + _error_text(err);
  }
}

// One size the archive records for entry `i` (ZIP_STAT_SIZE or ZIP_STAT_COMP_SIZE), 0 when the
// entry is absent or the size unknown.
uint64_t _recorded(zip* z, int64_t i, zip_uint64_t which) {
  zip_stat_t st;
  zip_stat_init(&st);
  // A negative index, as _index gives for a missing name, yields 0 without asking the library.
  if (i < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) return 0;
  if (!(st.valid & which)) return 0;
  return which == ZIP_STAT_COMP_SIZE ? st.comp_size : st.size;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path) {
  OpenedInput in = open_input(path);
  // Taken before the stream passes to the source; changed() compares it with the stamp.
  fd_ = ::fileno(in.file);
  stamp_ = in.stamp;
  zip_error_t err;
  zip_error_init(&err);
  // The source owns the stream from here on and closes it when freed.
  zip_source_t* src = zip_source_filep_create(in.file, 0, -1, &err);
  if (!src) {
    // No source was made, so the stream is still this code's to close.
    std::fclose(in.file);
    std::string msg = "could not open the zip file: " + _error_text(&err);
    zip_error_fini(&err);
    throw WorkbookError(msg);
  }
  // The consistency checks compare every entry's local header with the central directory and
  // refuse two entries of the same name: a reader that takes one header or entry and a
  // spreadsheet program that takes the other would see different data.
  zip_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!zip_) {
    int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    // A failed open leaves the source with the caller; freeing it closes the stream.
    zip_source_free(src);
    throw WorkbookError(_open_reason(code, in.head));
  }
  zip_error_fini(&err);
  // The destructor does not run when the constructor throws: the archive is closed here.
  try {
    _check_unique_names();
  } catch (...) {
    zip_discard(zip_);
    zip_ = nullptr;
    throw;
  }
}

void ZipArchive::_check_unique_names() const {
  absl::flat_hash_set<std::string> seen;
  zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    // Raw names lowered by ascii_lower are compared, so "A.xml" and "a.xml" clash; an entry
    // without a name is skipped.
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name && !seen.insert(ascii_lower(std::string(name))).second)
      throw WorkbookError("the zip archive holds two entries named '" + std::string(name) +
                          "' (differing at most in case; a damaged or crafted file)");
  }
}

bool ZipArchive::changed() const {
  return input_changed(fd_, stamp_);
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

int64_t ZipArchive::_index(std::string_view name) const {
  std::string n(name);
  zip_int64_t i = zip_name_locate(zip_, n.c_str(), 0);
  // The fallback lets a requested name differ in case from the stored one.
  if (i < 0) i = zip_name_locate(zip_, n.c_str(), ZIP_FL_NOCASE);
  return i;
}

bool ZipArchive::has(std::string_view name) const {
  std::lock_guard hold(lock_);
  return _index(name) >= 0;
}

uint64_t ZipArchive::compressed_size(std::string_view name) const {
  std::lock_guard hold(lock_);
  return _recorded(zip_, _index(name), ZIP_STAT_COMP_SIZE);
}

uint64_t ZipArchive::recorded_size(std::string_view name) const {
  std::lock_guard hold(lock_);
  return _recorded(zip_, _index(name), ZIP_STAT_SIZE);
}

ZipEntryReader::ZipEntryReader(const ZipArchive& zip, std::string_view name,
                               const EntryLimits& limits)
    : zip_(zip), name_(name), limits_(limits) {
  std::lock_guard hold(zip.lock_);
  int64_t i = zip._index(name);
  if (i < 0) throw WorkbookError("missing " + name_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0)
    throw WorkbookError(_entry_reason(name, zip_get_error(zip.zip_)));
  // The recorded size refuses an entry early; read() still counts the real bytes, since the record
  // may be wrong.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.max_bytes)
    throw WorkbookError("zip entry " + name_ + " is too large");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw WorkbookError("the workbook is encrypted");
  // Left 0 when unrecorded; read() then divides by 1.
  compressed_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  file_ = zip_fopen_index(zip.zip_, static_cast<zip_uint64_t>(i), 0);
  // When changed() reports the input changed, that reason is given instead of the library's.
  if (!file_)
    throw WorkbookError(zip.changed() ? CHANGED : _entry_reason(name, zip_get_error(zip.zip_)));
}

ZipEntryReader::~ZipEntryReader() {
  // Closing is a library call, so it takes the lock too.
  std::lock_guard hold(zip_.lock_);
  if (file_) zip_fclose(file_);
}

size_t ZipEntryReader::read(char* buf, size_t cap) {
  zip_int64_t n;
  {
    std::lock_guard hold(zip_.lock_);
    // The lock covers only the library read, so readers of other entries take turns chunk by
    // chunk.
    n = zip_fread(file_, buf, cap);
  }
  if (n < 0)
    throw WorkbookError(zip_.changed() ? CHANGED : _entry_reason(name_, zip_file_get_error(file_)));
  total_ += static_cast<uint64_t>(n);
  // Counted as decompressed: the sizes recorded in the archive are not trusted.
  if (total_ > limits_.max_bytes) throw WorkbookError("zip entry " + name_ + " is too large");
  // Integer quotient, checked once total_ passes 8 MiB. With max_ratio 200 and 1 MiB compressed,
  // 200.5 MiB out gives 200 and passes, but 201 MiB is refused. With compressed_ 0, any entry past
  // 8 MiB is refused.
  if (total_ > RATIO_FLOOR && total_ / (compressed_ ? compressed_ : 1) > limits_.max_ratio)
    throw WorkbookError("zip entry " + name_ + " has an absurd compression ratio");
  return static_cast<size_t>(n);
}

void ZipArchive::stream(std::string_view name, const EntryLimits& limits,
                        const std::function<void(const char*, size_t)>& sink) const {
  ZipEntryReader reader(*this, name, limits);
  // The lock is free while sink runs, since read() releases it after each chunk.
  std::unique_ptr<char[]> buf(new char[CHUNK]);
  while (size_t n = reader.read(buf.get(), CHUNK)) sink(buf.get(), n);
}

}  // namespace vorn
