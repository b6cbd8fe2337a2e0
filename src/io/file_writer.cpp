/*
 * Writes a whole file by filling a TempFile and committing it only once the write has returned.
 */
#include "io/file_writer.hpp"

#include "io/temp_files.hpp"

namespace vorn {

void write_file(const std::string& path, std::string_view content) {
  TempFile file(path);
  file.write(content);
  file.commit();
}

}  // namespace vorn
