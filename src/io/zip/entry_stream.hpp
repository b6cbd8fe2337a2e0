// A zip entry's bytes read for a parser, inflated ahead on a helper thread when the entry is
// large and the run has a thread to spare: the parser then works on a part while the next ones
// are inflated, instead of waiting for each.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/parallel.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace vorn {

class EntryStream {
 public:
  // Bytes a stream reads itself before it looks for a spare thread, so that the parts of a
  // small entry never start one.
  static constexpr size_t DIRECT_BYTES = size_t{1} << 20;
  // Bytes the helper inflates at a time, and the most parts it holds ready.
  static constexpr size_t PART_BYTES = size_t{256} << 10;
  static constexpr size_t PARTS_AHEAD = 4;

  // Throws as ZipEntryReader does. Without `spare`, every byte is read on the caller's thread.
  EntryStream(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
              SpareThreads* spare);
  // Stops the helper, if any, and gives its thread back.
  ~EntryStream();
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

  // Fills up to `cap` bytes; 0 at the end of the entry. The bytes and the failure are those
  // ZipEntryReader gives, in its order: a failure comes after every byte read before it.
  size_t read(char* buf, size_t cap);

 private:
  void _start_helper();
  void _inflate_ahead();

  ZipEntryReader reader_;
  SpareThreads* spare_;
  size_t direct_ = 0;  // bytes read on the caller's thread
  bool helped_ = false;
  std::string part_;  // the part being handed out, from `at_`
  size_t at_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  bool ended_ = false;     // the helper has read its last part (or failed)
  bool stopping_ = false;  // the reader is done with the entry
  std::exception_ptr failure_;
  std::thread helper_;
};

}  // namespace vorn
