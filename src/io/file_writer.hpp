// Whole-file writes: the content goes to a temporary name in the same folder and is renamed
// into place, so a failed run never leaves a half-written file under the final name.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Writes `content` to `path`, replacing any earlier file. Throws std::runtime_error with the
// path and the system's reason when the file cannot be written.
void write_file(const std::string& path, std::string_view content);

}  // namespace vorn
