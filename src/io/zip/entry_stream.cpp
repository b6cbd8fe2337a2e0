/*
 * Hands out a zip entry's bytes, read on the caller's thread until DIRECT_BYTES have passed. After
 * that, when a spare thread can be taken, the bytes come from parts that a helper thread inflates
 * ahead. Once the helper runs, only it calls reader_, and read() shares ready_, ended_, failure_
 * and stopping_ with it under lock_. Each side wakes the other through changed_ when the queue
 * gains or loses a part, and the destructor joins the helper before giving its thread back.
 */
#include "io/zip/entry_stream.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace vorn {

EntryStream::EntryStream(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
                         SpareThreads* spare)
    : reader_(zip, name, limits), spare_(spare) {}

EntryStream::~EntryStream() {
  if (!helped_) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  helper_.join();
  spare_->give_back();
}

void EntryStream::_start_helper() {
  if (!spare_->try_take()) return;
  try {
    helper_ = std::thread([this] { _inflate_ahead(); });
  } catch (const std::system_error&) {
    spare_->give_back();
    return;
  }
  helped_ = true;
}

// The helper: parts of the entry, in order, at most PARTS_AHEAD ready at a time. The bytes of a
// part cut short by a failure are handed out before the failure.
void EntryStream::_inflate_ahead() {
  for (;;) {
    std::string part(PART_BYTES, '\0');
    size_t n = 0;
    std::exception_ptr failed;
    try {
      while (n < part.size())
        if (size_t got = reader_.read(part.data() + n, part.size() - n))
          n += got;
        else
          break;
    } catch (...) {
      failed = std::current_exception();
    }
    part.resize(n);
    // A part shorter than PART_BYTES means the reader returned 0, which is the entry's end.
    const bool last = failed || n < PART_BYTES;
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return ready_.size() < PARTS_AHEAD || stopping_; });
    if (stopping_) return;
    if (n > 0) ready_.push_back(std::move(part));
    if (last) {
      failure_ = failed;
      ended_ = true;
    }
    changed_.notify_all();
    if (last) return;
  }
}

size_t EntryStream::read(char* buf, size_t cap) {
  if (!helped_) {
    // While no thread is free, each later read asks again.
    if (spare_ && direct_ >= DIRECT_BYTES) _start_helper();
    if (!helped_) {
      size_t n = reader_.read(buf, cap);
      direct_ += n;
      return n;
    }
  }
  if (at_ == part_.size()) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return !ready_.empty() || ended_; });
    // Queued parts come out first; only then is the failure rethrown or 0 returned.
    if (ready_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return 0;
    }
    part_ = std::move(ready_.front());
    ready_.pop_front();
    at_ = 0;
    changed_.notify_all();
  }
  const size_t n = std::min(cap, part_.size() - at_);
  std::memcpy(buf, part_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace vorn
