/*
 * Writes each level's message as one prefixed line to standard error, under a single lock.
 */
#include "core/log.hpp"

#include <iostream>
#include <mutex>
#include <string>

namespace vorn {
namespace {

void _emit(std::string_view level, std::string_view message) {
  std::string line;
  line.reserve(level.size() + LOGGER_NAME.size() + message.size() + 3);
  line.append(level).append(":").append(LOGGER_NAME).append(":").append(message).append("\n");
  // Whole lines, even when two threads log at once.
  static std::mutex lock;
  std::lock_guard hold(lock);
  // Standard output is flushed first so that what was printed before this line does not appear
  // after it.
  std::cout.flush();
  std::cerr << line << std::flush;
}

}  // namespace

void log_info(std::string_view message) {
  _emit("INFO", message);
}
void log_warning(std::string_view message) {
  _emit("WARNING", message);
}
void log_error(std::string_view message) {
  _emit("ERROR", message);
}

}  // namespace vorn
