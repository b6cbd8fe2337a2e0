/*
 * Names each run output and ends the run at the first OUTPUT_FILES entry that turns out to be the
 * input workbook, since stop_failed() throws.
 */
#include "driver/output_files.hpp"

#include <fmt/format.h>

#include "driver/path_safety.hpp"
#include "platform/files.hpp"

namespace vorn {

std::string output_name(const RunContext& ctx, const OutputFile& file) {
  // Run-named files get the 'VORN_{unitid}_{academic_year}_' prefix; the other names are used as
  // they stand.
  return file.named_for_run ? output_file_name(ctx, file.name) : std::string(file.name);
}

void refuse_input_as_output(const RunContext& ctx) {
  const std::string& input = ctx.params.input_path;
  for (const OutputFile& file : OUTPUT_FILES) {
    const std::string path = output_path(ctx, output_name(ctx, file));
    if (!same_file(input, path)) continue;
    // The output path is added in brackets only when its text differs from the input's, for
    // example when it is reached through a link or in another letter case.
    std::string where = path == input ? std::string() : fmt::format(" ({})", path);
    stop_failed(fmt::format(
        "{}{} is where this run writes its {}: save your corrected workbook under another name, "
        "or choose another output folder, and run again",
        printable(input), where, file.what));
  }
}

}  // namespace vorn
