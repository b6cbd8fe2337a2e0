#include "driver/annotate_step.hpp"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <iostream>

#include "core/log.hpp"
#include "driver/output_files.hpp"
#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "platform/files.hpp"
#include "post_processing/annotation_marks.hpp"
#include "post_processing/findings_workbook.hpp"

namespace vorn {
namespace {

// Removes the file at `path` unless it is the input workbook (the run refuses to start when it
// is, so this holds even if the file was swapped in since); returns the failure, if any.
std::error_code _remove_unless_input(const RunContext& ctx, const std::string& path) {
  std::error_code ec;
  if (!same_file(ctx.params.input_path, path)) std::filesystem::remove(native_path(path), ec);
  return ec;
}

// An annotated copy left by an earlier run would speak for findings this run does not have.
void _remove_stale(const RunContext& ctx, const std::string& path) {
  std::error_code ec = _remove_unless_input(ctx, path);
  if (ec)
    log_warning(fmt::format("The annotated copy of an earlier run could not be removed: {} ({})",
                            path, ec.message()));
}

}  // namespace

void write_annotated_copy(RunContext& ctx) {
  if (!ctx.findings.checked || !ctx.workbook) return;
  const std::string path = output_path(ctx, output_name(ctx, ANNOTATED_COPY));
  try {
    std::vector<CellMark> marks =
        annotation_marks(ctx.findings, *ctx.workbook, MAX_ANNOTATION_MARKS);
    if (marks.empty()) return _remove_stale(ctx, path);
    if (marks.size() > MAX_ANNOTATION_MARKS)
      throw std::runtime_error(
          fmt::format("more than {} cells to mark; the findings workbook lists them all",
                      MAX_ANNOTATION_MARKS));
    annotate_workbook(ctx.params.input_path, path, marks);
  } catch (const std::exception& e) {
    log_warning(std::string("The annotated copy of the input was not written: ") + e.what());
    _remove_unless_input(ctx, path);
    return;
  }
  ctx.written.push_back(output_name(ctx, ANNOTATED_COPY));
  std::ostream& out = ctx.out ? *ctx.out : std::cout;
  out << "Annotated copy of the input: " << path << " "
      << findings_brief(ctx.findings, *ctx.workbook) << std::endl;
}

}  // namespace vorn
