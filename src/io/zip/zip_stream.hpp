// The one zip writer of the program: an archive written front to back into a temporary file
// beside its final name. Each entry is deflated as its bytes come (no entry is held whole in
// memory), or copied as another archive stores it, compressed bytes and all; the archive takes
// the final name only when it is complete. The workbooks we write use the defaults (every entry
// dated 1980-01-01, so that equal content gives equal files); the annotated copy of an input
// keeps each entry's time, attributes and compression as the input has them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/temp_files.hpp"

namespace vorn {

// How one entry is stored, where it differs from the writer's defaults.
struct ZipEntryInfo {
  int level = 0;                // deflate level of the entry, 1 to 9; 0: the writer's
  std::optional<time_t> mtime;  // stored as local date and time; none: 1980-01-01 00:00
  uint8_t host_system = 0;      // whose attributes: 0 MS-DOS, 3 Unix
  uint32_t external_attributes = 0;
};

// An entry as another archive stores it: its bytes are copied compressed as they are.
struct ZipStoredEntry {
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
};

class ZipStreamWriter {
 public:
  // `level` is the deflate level, 1 (fastest) to 9, and `mem_level` zlib's memory level, 1 to 9.
  // Failures throw as TempFile does; an archive that would pass the 4 GiB limits of the plain zip
  // format throws std::runtime_error.
  ZipStreamWriter(const std::string& final_path, int level, int mem_level = 8);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // Starts an entry; the previous one must have ended.
  void begin_entry(std::string name, const ZipEntryInfo& info = {});
  // Starts an entry copied from another archive: write() then takes its compressed bytes, which
  // must come to `stored.compressed_size`.
  void begin_stored_entry(std::string name, const ZipStoredEntry& stored,
                          const ZipEntryInfo& info = {});
  // Appends bytes to the open entry.
  void write(std::string_view data);
  void end_entry();
  // An entry whose content is at hand.
  void add_entry(std::string name, std::string_view data, const ZipEntryInfo& info = {});
  // Writes the central directory and flushes the archive to the disk, under its temporary name;
  // nothing may be added after it.
  void finish();
  // Finishes the archive unless finish() did, then gives it its final name.
  void commit();

 private:
  struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint16_t made_by = 0;
    uint32_t external_attributes = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool stored = false;             // copied compressed from another archive
    uint64_t stored_compressed = 0;  // the compressed bytes it must come to
  };
  void _begin(Entry e, const ZipEntryInfo& info);
  void _deflate(std::string_view data, int flush);
  void _out(std::string_view data);
  void _flush_out();

  TempFile file_;
  z_stream z_{};
  int level_ = 0;        // the writer's deflate level
  int entry_level_ = 0;  // the level zlib is set to
  bool z_ready_ = false;
  bool finished_ = false;
  bool open_ = false;
  std::vector<Entry> entries_;
  uint64_t offset_ = 0;  // bytes of the archive so far
  std::string out_;      // archive bytes waiting to be written
  std::vector<unsigned char> chunk_;
};

}  // namespace vorn
