#include "driver/findings_step.hpp"

#include <exception>
#include <iostream>

#include "core/log.hpp"
#include "post_processing/findings_workbook.hpp"

namespace vorn {

void write_findings(RunContext& ctx) {
  if (!ctx.findings.checked || !ctx.workbook) return;
  const std::string path = output_path(ctx, output_file_name(ctx, FINDINGS_FILE_SUFFIX));
  try {
    write_findings_workbook(ctx.findings, *ctx.workbook,
                            input_link_target(ctx.params.input_path, ctx.params.output_folder),
                            path);
  } catch (const std::exception& e) {
    log_warning(std::string("The findings workbook was not written: ") + e.what());
    return;
  }
  std::ostream& out = ctx.out ? *ctx.out : std::cout;
  out << "Findings with cell locations: " << path << std::endl;
}

}  // namespace vorn
