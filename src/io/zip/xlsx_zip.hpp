// Read-only access to the zip container of a workbook, with limits against hostile entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "io/xlsx_input_file.hpp"

struct zip;
struct zip_file;

namespace vorn {

// Limits on one entry while it is decompressed.
struct EntryLimits {
  uint64_t max_bytes;  // uncompressed bytes allowed
  // Ratio of uncompressed to compressed bytes refused once more than RATIO_FLOOR bytes are out.
  uint64_t max_ratio = 200;
};

inline constexpr uint64_t RATIO_FLOOR = 8ull << 20;
inline constexpr uint64_t SHEET_LIMIT = 2ull << 30;      // worksheets
inline constexpr uint64_t STRINGS_LIMIT = 256ull << 20;  // the shared strings
inline constexpr uint64_t PART_LIMIT = 16ull << 20;      // workbook, relationships

// An open zip archive. Every failure throws WorkbookError with a short human reason. The archive
// is refused when two entries share a name (ignoring case) or when an entry's local header
// disagrees with the central directory. A read that fails because the file changed or was cut
// short since it was opened says so. Entries may be read from several threads at once; the
// archive's own reads and decompression take turns.
class ZipArchive {
 public:
  explicit ZipArchive(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Whether an entry of that name exists (exact name first, then ignoring case).
  bool has(std::string_view name) const;
  // Streams the entry's uncompressed bytes to `sink` in chunks, counting them as they come and
  // stopping with an error when they pass the limits. Throws when the entry is absent.
  void stream(std::string_view name, const EntryLimits& limits,
              const std::function<void(const char*, size_t)>& sink) const;
  // Sizes of an entry as the archive records them (0 when unknown): hints only, not trusted.
  uint64_t compressed_size(std::string_view name) const;
  uint64_t recorded_size(std::string_view name) const;
  // Whether the input file changed (was written to or cut short) since it was opened.
  bool changed() const;

 private:
  friend class ZipEntryReader;
  int64_t _index(std::string_view name) const;
  void _check_unique_names() const;
  zip* zip_ = nullptr;
  int fd_ = -1;  // the input file's descriptor, owned by the zip source
  FileStamp stamp_;
  mutable std::mutex lock_;  // held around every call into the zip library
};

// Reads one entry's uncompressed bytes into the caller's buffer, counting them against the
// limits as they come. Throws WorkbookError when the entry is absent, damaged or over a limit.
class ZipEntryReader {
 public:
  ZipEntryReader(const ZipArchive& zip, std::string_view name, const EntryLimits& limits);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Fills up to `cap` bytes; 0 at the end of the entry.
  size_t read(char* buf, size_t cap);

 private:
  const ZipArchive& zip_;
  std::string name_;
  EntryLimits limits_;
  uint64_t compressed_ = 0;
  uint64_t total_ = 0;
  zip_file* file_ = nullptr;
};

}  // namespace vorn
