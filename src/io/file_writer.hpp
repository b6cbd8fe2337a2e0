// Whole-file writes: the content goes to a temporary file in the same folder, created under an
// unpredictable name that nobody else can have planted, and is renamed into place, so a failed
// or killed run never leaves a half-written file under the final name (temp_files.hpp).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Writes `content` to `path`, replacing any earlier file (a symbolic link at `path` is replaced,
// never written through). Throws std::runtime_error "Cannot write {path}: {the system's reason}"
// when the file cannot be written; no temporary file is left behind.
void write_file(const std::string& path, std::string_view content);

}  // namespace vorn
