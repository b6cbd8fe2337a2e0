// Temporary files beside an output file, created so that nobody else can plant
// or predict them, and a record of the ones alive so that a termination signal can remove them.
//
// A temporary file is made with an unpredictable name and exclusive creation (it never opens an
// existing entry and never follows a link), in the folder of its final name so that renaming it
// into place is atomic; the rename replaces whatever entry holds the final name, a symbolic link
// included, without writing through it. Termination signals are held back while an entry is
// created or renamed and recorded or forgotten, so a signal never leaves one behind. The system
// calls of each step are the platform's (platform/files.hpp, platform/signals.hpp).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vorn {

// Removes every temporary file alive now, once the steps other threads have under way
// on them are done. Async-signal-safe: for the handlers that end the process. From then on a
// thread about to create, rename or remove one waits for the process to end.
void remove_temporary_files() noexcept;

// A temporary file for the content of `final_path`, open for writing. Failures throw
// std::system_error whose text is "Cannot write {final_path}: {the system's reason}".
class TempFile {
 public:
  explicit TempFile(std::string final_path);
  ~TempFile();  // removes the file unless it has been committed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

  // Appends `data`.
  void write(std::string_view data);
  // Flushes the content to the disk and closes the file; nothing may be written after it.
  // The rename can then wait (commit()) while the slow part is over.
  void sync();
  // Flushes the content to the disk and closes the file unless sync() did, then renames it to
  // the final name.
  void commit();

 private:
  [[noreturn]] void fail(int code) const;

  std::string final_path_;
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
};

// The write call behind every temporary file; tests swap it for one that fails, as a full
// disk would. Returns the call it replaces.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
namespace detail {
WriteCall set_write_call(WriteCall call);
}  // namespace detail

}  // namespace vorn
