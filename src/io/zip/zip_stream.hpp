// A zip archive written front to back into a temporary file beside its final name: each entry is
// deflated as its bytes come (no entry is held whole in memory), and the archive takes the final
// name only when it is complete.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/temp_files.hpp"

namespace vorn {

class ZipStreamWriter {
 public:
  // `level` is the deflate level, 1 (fastest) to 9. Failures throw as TempFile does; an archive
  // that would pass the 4 GiB limits of the plain zip format throws std::runtime_error.
  ZipStreamWriter(const std::string& final_path, int level);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // Starts an entry; the previous one must have ended.
  void begin_entry(std::string name);
  // Appends bytes to the open entry.
  void write(std::string_view data);
  void end_entry();
  // An entry whose content is at hand.
  void add_entry(std::string name, std::string_view data);
  // Writes the central directory and flushes the archive to the disk, under its temporary name;
  // nothing may be added after it.
  void finish();
  // Finishes the archive unless finish() did, then gives it its final name.
  void commit();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };
  void _deflate(std::string_view data, int flush);
  void _out(std::string_view data);
  void _flush_out();

  TempFile file_;
  z_stream z_{};
  bool z_ready_ = false;
  bool finished_ = false;
  bool open_ = false;
  std::vector<Entry> entries_;
  uint64_t offset_ = 0;  // bytes of the archive so far
  std::string out_;      // archive bytes waiting to be written
  std::vector<unsigned char> chunk_;
};

}  // namespace vorn
