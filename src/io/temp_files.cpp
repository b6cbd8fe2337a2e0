#include "io/temp_files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/files.hpp"
#include "platform/signals.hpp"

namespace vorn {
namespace {

// More temporary entries than this alive at once would be a fault of the program.
constexpr int RECORD_SLOTS = 16;
// "." + name + ".XXXXXX" must stay within the longest name a folder entry may have.
constexpr size_t MAX_NAME_STEM = MAX_ENTRY_NAME - 8;

// The paths a signal handler removes. Each slot points at the path text of a live TempFile; the
// text stays unchanged until the slot is cleared.
std::atomic<const char*> recorded_files[RECORD_SLOTS];
static_assert(std::atomic<const char*>::is_always_lock_free);

WriteCall write_call = write_to_file;

// Steps under way, on any thread, that create, rename or remove an entry together with its
// record, and whether the handler ending the run has begun. Holding the signals back on one
// thread does not keep the handler from running on another (a worker thread, or the console
// handler's own thread on Windows), so the handler waits for the steps under way, and a step
// that would begin after it waits for the process to end instead.
std::atomic<int> steps_under_way{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A step takes a few system calls; the handler waits this long at most for the steps under way.
constexpr int MAX_WAIT_MOMENTS = 10'000;

// Makes creating or renaming an entry and recording or forgetting it one step for the handler
// that removes the recorded entries: on this thread the termination signals are held back, and
// on the others the handler waits for the step.
class SignalHold {
 public:
  SignalHold() {
    steps_under_way.fetch_add(1);
    if (ending.load()) {
      steps_under_way.fetch_sub(1);
      wait_for_the_end();
    }
  }
  ~SignalHold() { steps_under_way.fetch_sub(1); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  TerminationSignalsHeld held_;
};

int record(std::atomic<const char*>* slots, const char* path) {
  for (int i = 0; i < RECORD_SLOTS; ++i) {
    const char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;
}

void forget(std::atomic<const char*>* slots, int slot) {
  if (slot >= 0) slots[slot].store(nullptr);
}

[[noreturn]] void fail_for(const std::string& final_path, int code) {
  throw std::system_error(code, std::generic_category(), "Cannot write " + final_path);
}

// "<folder>/.<name>.XXXXXX" for the final path "<folder>/<name>"; a hidden name, so that a
// temporary entry is never taken for an output.
std::string temp_pattern(const std::string& final_path) {
  size_t name_at = name_start(final_path);
  if (name_at == final_path.size()) fail_for(final_path, EISDIR);
  std::string stem = final_path.substr(name_at, MAX_NAME_STEM);
  return final_path.substr(0, name_at) + "." + stem + ".XXXXXX";
}

}  // namespace

void remove_temporary_files() noexcept {
  ending.store(true);
  for (int i = 0; i < MAX_WAIT_MOMENTS && steps_under_way.load() > 0; ++i) pause_a_moment();
  for (auto& slot : recorded_files)
    if (const char* path = slot.load()) remove_entry(path);
}

namespace detail {
WriteCall set_write_call(WriteCall call) {
  return std::exchange(write_call, call);
}
}  // namespace detail

TempFile::TempFile(std::string final_path) : final_path_(std::move(final_path)) {
  std::string pattern = temp_pattern(final_path_);
  SignalHold hold;
  int fd = create_unique_file(pattern);
  if (fd < 0) fail(errno);
  path_ = std::move(pattern);
  fd_ = fd;
  slot_ = record(recorded_files, path_.c_str());
  int code = slot_ < 0 ? EMFILE : give_plain_permissions(fd_);
  if (code != 0) {
    close_file(fd_);
    remove_entry(path_.c_str());
    forget(recorded_files, slot_);
    fail(code);
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) close_file(fd_);
  if (slot_ < 0) return;
  SignalHold hold;
  remove_entry(path_.c_str());
  forget(recorded_files, slot_);
}

void TempFile::fail(int code) const {
  fail_for(final_path_, code);
}

void TempFile::write(std::string_view data) {
  // Writes go out in blocks well below the largest single write the system takes.
  constexpr size_t BLOCK = size_t{1} << 30;
  while (!data.empty()) {
    ssize_t n = write_call(fd_, data.data(), std::min(data.size(), BLOCK));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// The content reaches the disk before the name: after a crash the final name holds either the
// earlier file or the whole new one. fsync also reports write errors the system deferred.
void TempFile::sync() {
  if (fd_ < 0) return;
  if (int code = flush_to_disk(fd_); code != 0) fail(code);
  if (int code = close_file(std::exchange(fd_, -1)); code != 0) fail(code);
}

void TempFile::commit() {
  sync();
  std::optional<SignalHold> hold;
  if (RENAME_WAITED_FOR_BY_HANDLER) hold.emplace();
  if (int code = move_into_place(path_, final_path_); code != 0) fail(code);
  forget(recorded_files, std::exchange(slot_, -1));
}

}  // namespace vorn
